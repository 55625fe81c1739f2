/*
 * Compares a fuzz input built by a test with its committed file under RAVELSTONE_SOURCE_DIR, and
 * can first write that file anew.
 */
#include "support/fuzz_inputs.h"

#include <QString>
#include <QtGlobal>

#include <fstream>
#include <iterator>

namespace ravelstone::test {

std::string check_fuzz_input(const std::string& target, const std::string& name,
                             std::string_view bytes) {
    const std::string path = qEnvironmentVariable("RAVELSTONE_SOURCE_DIR").toStdString() +
                             "/fuzz/crashes/" + target + "/" + name;
    if (qEnvironmentVariableIsSet("RAVELSTONE_WRITE_FUZZ_INPUTS")) {
        // The temporary stream is flushed and closed at the end of this statement, so the read
        // below already sees the new bytes.
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "cannot read " + path;
    }
    const std::string committed{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
    if (committed != bytes) {
        return path + " differs: rerun with RAVELSTONE_WRITE_FUZZ_INPUTS=1";
    }
    return {};
}

}  // namespace ravelstone::test
