#include "insight/ai_insight.h"

namespace ravelstone {

QString get_ai_insight(const QString&, const AiServiceConfig&) {
    return QStringLiteral("OpenAI API error: not implemented");
}

}  // namespace ravelstone
