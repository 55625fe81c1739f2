#pragma once

#include <QLatin1String>
#include <QStringList>

#include <array>

namespace ravelstone::platform {
class EventPlatform;
}

namespace ravelstone::sources {

// Channels the catalogue always offers, whether or not the machine has them.
inline constexpr std::array<QLatin1String, 2> must_have{
    QLatin1String("Microsoft-Windows-Sysmon/Operational"),
    QLatin1String("Microsoft-Windows-PowerShell/Operational")};

// Classic names the catalogue never offers (the channel list has them already).
inline constexpr std::array<QLatin1String, 3> defaults{
    QLatin1String("System"), QLatin1String("Security"), QLatin1String("Application")};

// The machine's channel paths in enumeration order. When the enumeration cannot be opened it
// writes "Error enumerating logs: <description>" on standard output (always) and returns
// nothing; a failure while stepping ends the list silently with the paths taken so far.
QStringList list_all_event_logs(platform::EventPlatform& platform);

// The channels offered for an advanced search: the machine's paths plus must_have, each once,
// without empty paths and defaults, in ascending code-point order.
QStringList get_advanced_providers(platform::EventPlatform& platform);

// Code-point order of two texts (QString's own operator< compares UTF-16 units, which puts
// characters beyond U+FFFF before U+E000..U+FFFF).
bool code_point_less(const QString& a, const QString& b);

}  // namespace ravelstone::sources
