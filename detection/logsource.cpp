/*
 * Resolves a rule's logsource to the kinds of Windows events it can apply to. Two constant tables,
 * one by category and one by service, are built on first use and then only read. A lookup checks
 * the product, finds the service and the category by exact name, and copies the category's
 * alternatives, narrowing each to the service's channels. Alternatives left without a common
 * channel fall out, and if none remain the result carries an error. The views in the results point
 * to string literals, so they stay valid after the call.
 */
#include "detection/logsource.h"

#include "detection/sigma_text.h"

namespace ravelstone::detection {

namespace {

constexpr std::string_view kSysmon = "Microsoft-Windows-Sysmon/Operational";
constexpr std::string_view kSecurity = "Security";
constexpr std::string_view kPowerShell = "Microsoft-Windows-PowerShell/Operational";
constexpr std::string_view kPowerShellCore = "PowerShellCore/Operational";
constexpr std::string_view kClassicPowerShell = "Windows PowerShell";
constexpr std::string_view kDefender = "Microsoft-Windows-Windows Defender/Operational";
constexpr std::string_view kKernelFile = "Microsoft-Windows-Kernel-File";

// The braces fill LogsourceAlternative by position: channels, providers, Event IDs, renames,
// conditions. Neighbouring members share types, so swapping two of them in the struct would still
// compile and quietly change what the tables mean.
LogsourceAlternative sysmon(std::vector<std::uint32_t> ids) {
    return {{kSysmon}, {}, std::move(ids), {}, {}};
}

LogsourceEntry sysmon_category(std::string_view name, std::vector<std::uint32_t> ids) {
    LogsourceEntry entry{name, {}};
    // One alternative per Event ID, as the mapping lists them; grouping does not mind.
    for (const std::uint32_t id : ids) {
        // With {12, 13, 14} this adds three alternatives, each with the Sysmon channel and a
        // single ID; an event has to meet just one of them.
        entry.alternatives.push_back(sysmon({id}));
    }
    return entry;
}

std::vector<LogsourceEntry> make_categories() {
    std::vector<LogsourceEntry> table;
    // Process starts come from two sources. Security event 4688 carries the program under other
    // names, so its renames send Image to NewProcessName and ParentImage to ParentProcessName;
    // they belong to that alternative alone and leave the Sysmon one untouched.
    table.push_back({"process_creation",
                     {sysmon({1}),
                      {{kSecurity},
                       {},
                       {4688},
                       {{"Image", "NewProcessName"}, {"ParentImage", "ParentProcessName"}},
                       {}}}});
    table.push_back(sysmon_category("file_change", {2}));
    table.push_back(sysmon_category("network_connection", {3}));
    table.push_back(sysmon_category("sysmon_status", {4, 16}));
    table.push_back(sysmon_category("process_termination", {5}));
    table.push_back(sysmon_category("driver_load", {6}));
    table.push_back(sysmon_category("image_load", {7}));
    table.push_back(sysmon_category("create_remote_thread", {8}));
    table.push_back(sysmon_category("raw_access_thread", {9}));
    table.push_back(sysmon_category("process_access", {10}));
    table.push_back(sysmon_category("file_event", {11}));
    // This category takes IDs 12 to 14 whatever their EventType, while the narrower registry
    // entries below divide the same events, so one event can meet several categories.
    table.push_back(sysmon_category("registry_event", {12, 13, 14}));
    // ID 12 is shared with registry_delete, so the ID alone would let deletions through; the
    // EventType condition tells them apart.
    table.push_back({"registry_add", {{{kSysmon}, {}, {12}, {}, {{"EventType", "CreateKey"}}}}});
    // All conditions of an alternative must hold together, and one EventType value cannot be both
    // DeleteKey and DeleteValue, so each gets an alternative of its own.
    table.push_back({"registry_delete",
                     {{{kSysmon}, {}, {12}, {}, {{"EventType", "DeleteKey"}}},
                      {{kSysmon}, {}, {12}, {}, {{"EventType", "DeleteValue"}}}}});
    table.push_back(sysmon_category("registry_set", {13}));
    table.push_back(sysmon_category("registry_rename", {14}));
    table.push_back(sysmon_category("create_stream_hash", {15}));
    table.push_back(sysmon_category("pipe_created", {17, 18}));
    table.push_back(sysmon_category("wmi_event", {19, 20, 21}));
    table.push_back(sysmon_category("dns_query", {22}));
    table.push_back(sysmon_category("file_delete", {23}));
    // The regression mapping says clipboard_change, the taxonomy clipboard_capture.
    table.push_back(sysmon_category("clipboard_change", {24}));
    table.push_back(sysmon_category("clipboard_capture", {24}));
    table.push_back(sysmon_category("process_tampering", {25}));
    table.push_back(sysmon_category("file_delete_detected", {26}));
    table.push_back(sysmon_category("file_block_executable", {27}));
    table.push_back(sysmon_category("file_block_shredding", {28}));
    table.push_back(sysmon_category("file_executable_detected", {29}));
    table.push_back(sysmon_category("sysmon_error", {255}));
    // Both channels use the same Event ID here, so they share one alternative, and an event from
    // either channel meets it.
    table.push_back({"ps_module", {{{kPowerShell, kPowerShellCore}, {}, {4103}, {}, {}}}});
    table.push_back({"ps_script", {{{kPowerShell, kPowerShellCore}, {}, {4104}, {}, {}}}});
    table.push_back({"ps_classic_start", {{{kClassicPowerShell}, {}, {400}, {}, {}}}});
    table.push_back({"ps_classic_provider_start", {{{kClassicPowerShell}, {}, {600}, {}, {}}}});
    table.push_back({"ps_classic_script", {{{kClassicPowerShell}, {}, {800}, {}, {}}}});
    // The renames let a rule that asks for Signature or Filename read ThreatName or Path from
    // these events.
    table.push_back({"antivirus",
                     {{{kDefender},
                       {},
                       {1006, 1007, 1008, 1009, 1010, 1011, 1012, 1017, 1018, 1019, 1115, 1116},
                       {{"Signature", "ThreatName"}, {"Filename", "Path"}},
                       {}}}});
    // The taxonomy names the ETW provider for these, whatever channel holds its events.
    table.push_back({"file_access", {{{}, {kKernelFile}, {}, {}, {}}}});
    // An empty ID list accepts any ID, so the provider alone decides here.
    table.push_back({"file_rename", {{{}, {kKernelFile}, {}, {}, {}}}});
    return table;
}

// Puts all the channels into a single alternative and leaves the other lists empty, so any event
// from any of them meets the service. windows_logsource reads just the first alternative when it
// combines a service with a category, so a second one would be ignored there.
LogsourceEntry service(std::string_view name, std::vector<std::string_view> channels) {
    return {name, {{std::move(channels), {}, {}, {}, {}}}};
}

// A rule has to spell a service name exactly as it stands here, case included, while the channel
// names are folded when a service is combined with a category.
std::vector<LogsourceEntry> make_services() {
    return {
        service("application", {"Application"}),
        service("security", {"Security"}),
        service("system", {"System"}),
        service("ntlm", {"Microsoft-Windows-NTLM/Operational"}),
        service("sysmon", {kSysmon}),
        service("powershell", {kPowerShell, kPowerShellCore}),
        service("powershell-classic", {kClassicPowerShell}),
        service("taskscheduler", {"Microsoft-Windows-TaskScheduler/Operational"}),
        service("wmi", {"Microsoft-Windows-WMI-Activity/Operational"}),
        service("dhcp", {"Microsoft-Windows-DHCP-Server/Operational"}),
        service("printservice-admin", {"Microsoft-Windows-PrintService/Admin"}),
        service("smbclient-security", {"Microsoft-Windows-SmbClient/Security"}),
        service("smbclient-connectivity", {"Microsoft-Windows-SmbClient/Connectivity"}),
        service("smbserver-connectivity", {"Microsoft-Windows-SMBServer/Connectivity"}),
        service("printservice-operational", {"Microsoft-Windows-PrintService/Operational"}),
        service("terminalservices-localsessionmanager",
                {"Microsoft-Windows-TerminalServices-LocalSessionManager/Operational"}),
        service("codeintegrity-operational", {"Microsoft-Windows-CodeIntegrity/Operational"}),
        service("applocker", {"Microsoft-Windows-AppLocker/MSI and Script",
                              "Microsoft-Windows-AppLocker/EXE and DLL",
                              "Microsoft-Windows-AppLocker/Packaged app-Deployment",
                              "Microsoft-Windows-AppLocker/Packaged app-Execution"}),
        service("msexchange-management", {"MSExchange Management"}),
        service("windefend", {kDefender}),
        service("firewall-as",
                {"Microsoft-Windows-Windows Firewall With Advanced Security/Firewall"}),
        service("bits-client", {"Microsoft-Windows-Bits-Client/Operational"}),
        service("security-mitigations", {"Microsoft-Windows-Security-Mitigations/Kernel Mode",
                                         "Microsoft-Windows-Security-Mitigations/User Mode"}),
        service("diagnosis-scripted", {"Microsoft-Windows-Diagnosis-Scripted/Operational"}),
        service("shell-core", {"Microsoft-Windows-Shell-Core/Operational"}),
        service("openssh", {"OpenSSH/Operational"}),
        service("ldap", {"Microsoft-Windows-LDAP-Client/Debug"}),
        service("bitlocker", {"Microsoft-Windows-BitLocker/BitLocker Management"}),
        service("vhdmp", {"Microsoft-Windows-VHDMP/Operational"}),
        service("appxdeployment-server", {"Microsoft-Windows-AppXDeploymentServer/Operational"}),
        service("lsa-server", {"Microsoft-Windows-LSA/Operational"}),
        service("appxpackaging-om", {"Microsoft-Windows-AppxPackaging/Operational"}),
        service("dns-client", {"Microsoft-Windows-DNS Client Events/Operational"}),
        service("appmodel-runtime", {"Microsoft-Windows-AppModel-Runtime/Admin"}),
        service("capi2", {"Microsoft-Windows-CAPI2/Operational"}),
        service("certificateservicesclient-lifecycle-system",
                {"Microsoft-Windows-CertificateServicesClient-Lifecycle-System/Operational"}),
        service("kernel-shimengine", {"Microsoft-Windows-Kernel-ShimEngine/Operational",
                                      "Microsoft-Windows-Kernel-ShimEngine/Diagnostic"}),
        service("application-experience",
                {"Microsoft-Windows-Application-Experience/Program-Telemetry",
                 "Microsoft-Windows-Application-Experience/Program-Compatibility-Assistant"}),
        service("ntfs", {"Microsoft-Windows-Ntfs/Operational"}),
        service("hyper-v-worker", {"Microsoft-Windows-Hyper-V-Worker"}),
        service("kernel-event-tracing", {"Microsoft-Windows-Kernel-EventTracing"}),
        service("sense", {"Microsoft-Windows-SENSE/Operational"}),
        service("servicebus-client",
                {"Microsoft-ServiceBus-Client/Admin", "Microsoft-ServiceBus-Client/Operational"}),
        service("iis-configuration", {"Microsoft-IIS-Configuration/Operational"}),
        // Named by the taxonomy alone.
        service("dns-server", {"DNS Server"}),
        service("dns-server-analytic", {"Microsoft-Windows-DNS-Server/Analytical"}),
        service("dns-server-audit", {"Microsoft-Windows-DNS-Server/Audit"}),
        service("driver-framework", {"Microsoft-Windows-DriverFrameworks-UserMode/Operational"}),
    };
}

// The first entry with the name wins, so a duplicate further down would never be reached. The
// pointer leads into the table, which must outlive it and stay unchanged; the static tables below
// meet that.
const LogsourceEntry* find_entry(const std::vector<LogsourceEntry>& table, std::string_view name) {
    for (const LogsourceEntry& entry : table) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

// Folds both sides, so channels that differ only in case count as the same, unlike the exact
// comparison in find_entry.
bool same_name(std::string_view a, std::string_view b) {
    return folded(a) == folded(b);
}

}  // namespace

const std::vector<LogsourceEntry>& windows_categories() {
    // Built on the first call; C++ runs this initialisation once even when several threads arrive
    // together. Later calls return the same table, so pointers into it stay good.
    static const std::vector<LogsourceEntry> table = make_categories();
    return table;
}

const std::vector<LogsourceEntry>& windows_services() {
    static const std::vector<LogsourceEntry> table = make_services();
    return table;
}

LogsourceMatch windows_logsource(std::string_view product, std::string_view category,
                                 std::string_view service_name) {
    LogsourceMatch match;
    // An empty product passes, since a category or a service is enough to pick an entry. A product
    // that is given must be windows in exactly this spelling.
    if (!product.empty() && product != "windows") {
        match.error = "not a Windows rule (product " + std::string(product) + ")";
        return match;
    }
    // Without this check an entirely empty logsource would get past the product test and reach the
    // branch below that accepts any event.
    if (product.empty() && category.empty() && service_name.empty()) {
        match.error = "the logsource names no product, category or service";
        return match;
    }
    const LogsourceEntry* by_service = nullptr;
    if (!service_name.empty()) {
        // The service is looked up before the category, so when both are unknown the error names
        // the service.
        by_service = find_entry(windows_services(), service_name);
        if (!by_service) {
            match.error = "unknown logsource service \"" + std::string(service_name) + "\"";
            return match;
        }
    }
    if (category.empty()) {
        // A service alone gives its channels as they are. The product windows alone gives one
        // alternative with every list empty, which accepts any event; that differs from an empty
        // list of alternatives, which offers no way to match.
        match.alternatives = by_service ? by_service->alternatives
                                        : std::vector<LogsourceAlternative>{LogsourceAlternative{}};
        return match;
    }
    const LogsourceEntry* by_category = find_entry(windows_categories(), category);
    if (!by_category) {
        match.error = "unknown logsource category \"" + std::string(category) + "\"";
        return match;
    }
    // Taken by value, because the channels are narrowed in place and the shared table must stay as
    // it is.
    for (LogsourceAlternative alternative : by_category->alternatives) {
        if (by_service) {
            const std::vector<std::string_view>& allowed =
                by_service->alternatives.front().channels;
            // An empty list means any channel, so what it has in common with the service is the
            // service's whole list: file_access with the service security asks for the Kernel-File
            // provider on the Security channel.
            if (alternative.channels.empty()) {
                alternative.channels = allowed;
            } else {
                std::vector<std::string_view> kept;
                for (const std::string_view channel : alternative.channels) {
                    for (const std::string_view other : allowed) {
                        if (same_name(channel, other)) {
                            kept.push_back(channel);
                            break;
                        }
                    }
                }
                // The alternative has to be dropped here, since an empty channel list would mean
                // any channel and widen the rule. For process_creation with the service security,
                // the Sysmon alternative goes and the 4688 one stays.
                if (kept.empty()) {
                    continue;
                }
                alternative.channels = std::move(kept);
            }
        }
        match.alternatives.push_back(std::move(alternative));
    }
    // Each category in the table has at least one alternative, so the list is empty only when the
    // service removed them all. That happens for dns_query with security, because the Sysmon
    // channel is not among that service's channels.
    if (match.alternatives.empty()) {
        match.error = "logsource category \"" + std::string(category) +
                      "\" has no events in service \"" + std::string(service_name) + "\"";
    }
    return match;
}

}  // namespace ravelstone::detection
