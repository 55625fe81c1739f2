/*
 * Builds invented events for a dozen smaller logs, each with one or two event functions followed
 * by a function that returns its log description. Most event functions call provider() first and
 * then overwrite whatever differs, such as the user SID, level or even the event ID; the two
 * classic PowerShell ones set their header by hand. Values used in both items and message are
 * drawn once or read back from the items. The host name must be set beforehand, as the WMI and
 * print events copy it. Apart from the constant tables, the functions share only the Rng.
 */
#pragma once

// The further logs a triage collection brings from each host (remote desktop, WMI, BITS, WinRM,
// NTLM, DNS, code integrity, devices, shell, servicing, printing and the classic Windows
// PowerShell log), each with a few of its well-known events. As in the other logs, every event's
// data items carry the names and order its provider gives them on Windows.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// Call this before setting fields by hand, because it overwrites ID, user SID, process ID and
// thread ID. The system account is the default user, and several callers replace it. The parameter
// guid hides the function of the same name, so no GUID can be generated inside this body.
inline void provider(Rng& rng, Event& e, const char* name, const char* guid, unsigned id,
                     unsigned pid) {
    e.provider = name;
    e.providerGuid = guid;
    e.id = id;
    e.userSid = kSystem.sid;
    e.pid = pid;
    e.tid = static_cast<unsigned>(rng.range(int(pid) + 8, 9000));
}

// Shared by session21 and rdpAuth1149. The last entry is a word and not an address, so the field
// cannot be parsed as an IP address without a check.
inline const char* const kRdpClients[] = {"10.20.4.31", "10.20.4.77", "203.0.113.45", "LOCAL"};

// Gives only the finished text. Functions that need the SID, or name and domain separately, pick
// the Account themselves, as printed307 does.
inline std::string person(Rng& rng) {
    return qualified(rng.pick(kPeople));
}

// ---- Windows PowerShell (classic) ----------------------------------------------------------

inline void engine400(Rng& rng, Event& e) {
    e.provider = "PowerShell";
    e.qualifiers = 0;
    e.keywords = kClassic;
    e.pid = 0;
    e.tid = 0;
    // Decides the ID and both states: true gives 403 with Available to Stopped, false gives 400
    // with None to Available.
    const bool stopped = rng.chance(45);
    e.id = stopped ? 403 : 400;
    e.task = 4;  // engine lifecycle
    const char* now = stopped ? "Stopped" : "Available";
    const char* before = stopped ? "Available" : "None";
    const std::string host =
        rng.pick({"ConsoleHost", "ServerRemoteHost", "Windows PowerShell ISE Host"});
    // Three unnamed strings follow: new state, previous state, then the block of details. The
    // message takes the block by its index 2, so the list must be empty on entry and nothing may
    // be inserted before it.
    e.addUnnamed(now);
    e.addUnnamed(before);
    // The two substr(1, 36) calls drop the braces: a GUID in braces has 38 characters, of which 32
    // digits and 4 hyphens remain. The fields after PipelineId are left empty but keep their
    // names.
    e.addUnnamed(std::string("\tNewEngineState=") + now + "\r\n\tPreviousEngineState=" + before +
                 "\r\n\r\n\tSequenceNumber=" + std::to_string(rng.range(9, 90)) +
                 "\r\n\r\n\tHostName=" + host +
                 "\r\n\tHostVersion=5.1.22621.2506\r\n\tHostId=" + guid(rng).substr(1, 36) +
                 "\r\n\tHostApplication=C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\"
                 "powershell.exe\r\n\tEngineVersion=5.1.22621.2506\r\n\tRunspaceId=" +
                 guid(rng).substr(1, 36) +
                 "\r\n\tPipelineId=\r\n\tCommandName=\r\n\tCommandType=\r\n\tScriptName=\r\n\t"
                 "CommandPath=\r\n\tCommandLine=");
    e.message = std::string("Engine state is changed from ") + before + " to " + now +
                ". \r\n\r\nDetails: \r\n" + e.data[2].value;
}

inline void provider600(Rng& rng, Event& e) {
    e.provider = "PowerShell";
    e.id = 600;
    e.qualifiers = 0;
    e.task = 6;
    e.keywords = kClassic;
    e.pid = 0;
    e.tid = 0;
    // Used three times, as the first string, in the details and in the message, so it is drawn
    // before all of them.
    const char* name = rng.pick({"Registry", "Alias", "Environment", "FileSystem", "Function"});
    e.addUnnamed(name);
    e.addUnnamed("Started");
    // Third in the list, and the message below reads it by that position, as in engine400.
    e.addUnnamed(std::string("\tProviderName=") + name +
                 "\r\n\tNewProviderState=Started\r\n\r\n\tSequenceNumber=" +
                 std::to_string(rng.range(1, 8)) +
                 "\r\n\r\n\tHostName=ConsoleHost\r\n\tHostVersion=5.1.22621.2506");
    e.message = std::string("Provider \"") + name + "\" is Started. \r\n\r\nDetails: \r\n" +
                e.data[2].value;
}

// Both functions belong to the classic log, and neither goes through provider(), since a classic
// source has no provider GUID to set.
inline LogSpec windowsPowershellLog() {
    return {"Windows PowerShell", 0, true, {{40, engine400}, {60, provider600}}};
}

// ---- Remote Desktop ------------------------------------------------------------------------

inline void session21(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-TerminalServices-LocalSessionManager",
             "{5d896912-022d-40aa-a3a8-4fa5515c76d7}", 21, 1012);
    // The two arrays run in parallel, so an ID and its text must stand at the same position. The
    // order is not numeric: index 2 gives 24, "Session has been disconnected", and index 4 gives
    // 23, the logoff.
    static const unsigned ids[] = {21, 22, 24, 25, 23};
    static const char* const what[] = {
        "Session logon succeeded", "Shell start notification received",
        "Session has been disconnected", "Session reconnection succeeded",
        "Session logoff succeeded"};
    const int step = rng.range(0, 4);
    // Replaces the 21 passed to provider(), which serves only as a starting value.
    e.id = ids[step];
    e.userData = "EventXML";
    e.userDataNs = "Event_NS";
    const std::string user = person(rng);
    const std::string session = std::to_string(rng.range(1, 6));
    e.add("User", user);
    e.add("SessionID", session);
    e.message = std::string("Remote Desktop Services: ") + what[step] + ":\r\n\r\nUser: " + user +
                "\r\nSession ID: " + session;
    // A logoff has no client address, so event 23 ends with two items and a shorter message. For
    // the others the line is appended, which is why the message has to be built before this point.
    if (e.id != 23) {
        e.add("Address", rng.pick(kRdpClients));
        e.message += "\r\nSource Network Address: " + e.value("Address");
    }
}

// One entry is enough, because session21 chooses among its five event IDs itself.
inline LogSpec localSessionLog() {
    return {"Microsoft-Windows-TerminalServices-LocalSessionManager/Operational",
            0,
            false,
            {{1, session21}}};
}

inline void rdpAuth1149(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-TerminalServices-RemoteConnectionManager",
             "{c76baa63-ae81-421c-b425-340b4b24157f}", 1149, 1012);
    // Replaces the system account set by provider(). The person who logged on appears only in the
    // items.
    e.userSid = kNetworkService.sid;
    const Account& who = rng.pick(kPeople);
    e.userData = "EventXML";
    e.userDataNs = "Event_NS";
    // The item names say nothing about their content; the message shows that they are user, domain
    // and client address, in that order. Name and domain come from one pick, so they belong
    // together.
    e.add("Param1", who.name);
    e.add("Param2", who.domain);
    e.add("Param3", rng.pick(kRdpClients));
    e.message =
        std::string("Remote Desktop Services: User authentication succeeded:\r\n\r\nUser: ") +
        who.name + "\r\nDomain: " + who.domain + "\r\nSource Network Address: " + e.value("Param3");
}

inline LogSpec remoteConnectionLog() {
    return {"Microsoft-Windows-TerminalServices-RemoteConnectionManager/Operational",
            0,
            false,
            {{1, rdpAuth1149}}};
}

// ---- WMI -----------------------------------------------------------------------------------

inline constexpr const char* kWmiNs = "http://manifests.microsoft.com/win/2006/windows/WMI";

inline void wmi5857(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-WMI-Activity", "{1418ef04-b0b4-4623-bf7e-d74ab47bbdaa}",
             5857, 1640);
    e.task = 0;
    e.userSid = kNetworkService.sid;
    // Name and library path are kept as pairs so that one index selects both.
    static const char* const providers[][2] = {
        {"WmiPerfClass", "%systemroot%\\system32\\wbem\\WmiPerfClass.dll"},
        {"CIMWin32", "%systemroot%\\system32\\wbem\\cimwin32.dll"},
        {"MSiSCSIInitiatorProvider", "%systemroot%\\system32\\wbem\\iscsiprov.dll"},
    };
    // The 3 is the number of rows above and has to grow with the table, or new rows are never
    // chosen. Binding a reference avoids copying the row, which an array would not allow anyway.
    const auto& p = providers[rng.below(3)];
    const std::string process = std::to_string(rng.range(300, 20000) * 4);
    e.userData = "Operation_StartedOperational";
    e.userDataNs = kWmiNs;
    e.add("ProviderName", p[0]);
    e.add("Code", "0x0");
    e.add("HostProcess", "wmiprvse.exe");
    e.add("ProcessID", process);
    e.add("ProviderPath", p[1]);
    // The conversion to std::string starts the chain, because a character pointer and a literal
    // cannot be added.
    e.message = std::string(p[0]) +
                " provider started with result code 0x0. HostProcess = "
                "wmiprvse.exe; ProcessID = " +
                process + "; ProviderPath = " + p[1];
}

inline void wmi5858(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-WMI-Activity", "{1418ef04-b0b4-4623-bf7e-d74ab47bbdaa}",
             5858, 1640);
    e.level = 2;
    // These values appear as items and again in the message, so each is generated once and kept.
    const std::string id = guid(rng, true);
    const std::string user = person(rng);
    const std::string client = std::to_string(rng.range(300, 20000) * 4);
    // The whole operation text is picked as one string, including the namespace, because the
    // message repeats it unchanged.
    const char* operation = rng.pick(
        {"Start IWbemServices::ExecQuery - root\\cimv2 : SELECT * FROM Win32_ShadowCopy",
         "Start IWbemServices::ExecQuery - root\\cimv2 : select * from Win32_Process where "
         "Name='lsass.exe'",
         "Start IWbemServices::ExecQuery - ROOT\\SecurityCenter2 : SELECT * FROM "
         "AntiVirusProduct"});
    e.userData = "Operation_ClientFailure";
    e.userDataNs = kWmiNs;
    e.add("Id", id);
    e.add("ClientMachine", e.host);
    e.add("User", user);
    e.add("ClientProcessId", client);
    e.add("Component", "Unknown");
    e.add("Operation", operation);
    e.add("ResultCode", "0x80041032");
    e.add("PossibleCause", "Unknown");
    // Written out by hand, with fixed values such as the result code repeated as text. A change to
    // one of those items has to be made here as well.
    e.message = "Id = " + id + "; ClientMachine = " + e.host + "; User = " + user +
                "; ClientProcessId = " + client +
                "; Component = Unknown; Operation = " + operation +
                "; ResultCode = 0x80041032; PossibleCause = Unknown";
}

// Both functions write the same provider name, GUID and process ID, so their events look like the
// work of one service.
inline LogSpec wmiLog() {
    return {"Microsoft-Windows-WMI-Activity/Operational", 0, false, {{80, wmi5857}, {20, wmi5858}}};
}

// ---- BITS ----------------------------------------------------------------------------------

inline void bits3(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-Bits-Client", "{ef1cc15b-46c1-414e-bb95-e76b077bd51e}", 3,
             1388);
    e.version = 2;
    e.task = 0;
    e.keywords = 0x4000000000000000ULL;
    const char* title = rng.pick({"Push Notification Platform Job: 1", "Font Download",
                                  "CCMDTS Job", "Update 4.18.24020.7 – Defender"});
    const std::string id = guid(rng, true);
    // The owner is either the system account or a person, yet the header keeps the system SID from
    // provider() in both cases.
    const std::string owner = rng.chance(70) ? "NT AUTHORITY\\SYSTEM" : person(rng);
    const std::string process = std::to_string(rng.range(300, 20000) * 4);
    e.add("jobTitle", title);
    e.add("jobId", id, Kind::Guid);
    e.add("jobOwner", owner);
    e.add("processPath", "C:\\Windows\\System32\\svchost.exe");
    e.add("processId", process, Kind::UInt32);
    // The value is far beyond 32 bits, hence the ULL suffix and the 64-bit kind. Only the last
    // digits vary, as less than 100000 is added.
    e.add("ClientProcessStartKey", std::to_string(844424930131000ULL + rng.below(100000)),
          Kind::UInt64);
    // The job ID is read back from the item, so the message shows it exactly as stored there. The
    // start key does not appear in the message.
    e.message = std::string("The BITS service created a new job.\r\nTransfer job: ") + title +
                "\r\nJob ID: " + e.value("jobId") + "\r\nOwner: " + owner +
                "\r\nProcess Path: C:\\Windows\\System32\\svchost.exe\r\nProcess ID: " + process;
}

inline LogSpec bitsLog() {
    return {"Microsoft-Windows-Bits-Client/Operational", 0, false, {{1, bits3}}};
}

// ---- WinRM ---------------------------------------------------------------------------------

inline void winrm6(Rng& rng, Event& e) {
    // The process ID is drawn for each event, since the client can be any program; most other
    // callers pass a fixed one.
    provider(rng, e, "Microsoft-Windows-WinRM", "{a7975c8f-ac13-49f1-87da-5a984a4ab417}", 6,
             static_cast<unsigned>(rng.range(300, 20000) * 4));
    e.task = 3;
    e.opcode = 1;
    e.keywords = 0x4000000000000002ULL;
    // Overwrites the system SID from provider(), as the session is opened by a person.
    e.userSid = rng.pick(kPeople).sid;
    e.activityId = guid(rng, true);
    // The picked host is turned into a std::string so that the path can be appended; the result
    // serves as both item and end of the message.
    const std::string target =
        std::string(rng.pick({"fs01.corp.contoso.com", "dc01.corp.contoso.com", "localhost"})) +
        "/wsman?PSVersion=5.1.22621.2506";
    e.add("connection", target);
    e.message = "Creating WSMan Session. The connection string is: " + target;
}

inline LogSpec winrmLog() {
    return {"Microsoft-Windows-WinRM/Operational", 0, false, {{1, winrm6}}};
}

// ---- NTLM ----------------------------------------------------------------------------------

inline void ntlm8001(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-NTLM", "{ac43300d-5fcc-4800-8e99-1bd3f85f0320}", 8001, 788);
    e.task = 1;
    // One person fills both the supplied and the client names, so the two pairs are always equal.
    const Account& who = rng.pick(kPeople);
    const std::string target =
        std::string("HTTP/") + rng.pick({"proxy.corp.contoso.com", "fs01", "10.20.1.5"});
    // Needed twice, as CallerPID and at the end of the message, and a multiple of four like other
    // Windows process IDs.
    const std::string pid = std::to_string(rng.range(300, 20000) * 4);
    e.add("TargetName", target);
    e.add("UserName", who.name);
    e.add("DomainName", who.domain);
    e.add("CallerPID", pid, Kind::UInt32);
    e.add("ProcessName", "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");
    // Drawn for this event alone and not shown in the message.
    e.add("ClientLUID", logonId(rng), Kind::HexInt32);
    e.add("ClientUserName", who.name);
    e.add("ClientDomainName", who.domain);
    e.add("MechanismOID", "1.3.6.1.4.1.311.2.2.10");
    e.message =
        "NTLM client blocked audit: Audit outgoing NTLM authentication traffic that "
        "would be blocked.\r\nTarget server: " +
        target + "\r\nSupplied user: " + who.name + "\r\nSupplied domain: " + who.domain +
        "\r\nPID of client process: " + pid;
}

inline LogSpec ntlmLog() {
    return {"Microsoft-Windows-NTLM/Operational", 0, false, {{1, ntlm8001}}};
}

// ---- DNS client ----------------------------------------------------------------------------

inline void dnsQuery3008(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-DNS-Client", "{1c95126e-7eea-49a9-a3fe-a378b03ddb4d}", 3008,
             2388);
    e.userSid = kNetworkService.sid;
    e.level = 4;
    e.task = 0;
    e.opcode = 0;
    e.keywords = 0x8000000000000000ULL;
    // Sets status and results together: 0 with an address, 9003 with an empty string. The Sysmon
    // query event writes a dash in that case, so a reader of both logs has to accept either form.
    const bool found = rng.chance(80);
    const char* name = rng.pick({"login.microsoftonline.com", "fs01.corp.contoso.com",
                                 "telemetry.contoso.example", "xn--bcher-kva.example"});
    e.add("QueryName", name);
    e.add("QueryType", "1", Kind::UInt32);
    // Equal to 2 to the power of 47, so it does not fit in 32 bits and needs the 64-bit kind. The
    // message repeats the number as text.
    e.add("QueryOptions", "140737488355328", Kind::UInt64);
    e.add("QueryStatus", found ? "0" : "9003", Kind::UInt32);
    e.add("QueryResults", found ? "10.20.1.5;" : "");
    // With a failed query the results are empty, and the text then ends in "Results" and a space.
    e.message = std::string("DNS query is completed for the name ") + name +
                ", type 1, query options 140737488355328 with status " + e.value("QueryStatus") +
                " Results " + e.value("QueryResults");
}

inline LogSpec dnsClientLog() {
    return {"Microsoft-Windows-DNS-Client/Operational", 0, false, {{1, dnsQuery3008}}};
}

// ---- Code integrity ------------------------------------------------------------------------

inline void ci3033(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-CodeIntegrity", "{4ee76bd8-3cf4-44a0-a0ac-3937643e37a3}",
             3033, 4);
    e.version = 0;
    e.level = 4;
    e.task = 1;
    e.opcode = 113;
    e.keywords = 0x8000000000000000ULL;
    // Kept as std::string because both the length item and the message are built from it.
    const std::string file = rng.pick(
        {"\\Device\\HarddiskVolume3\\Program Files\\Common Files\\microsoft shared\\ink\\"
         "tiptsf.dll",
         "\\Device\\HarddiskVolume3\\Users\\田中太郎\\AppData\\Local\\Temp\\unsigned.dll"});
    const std::string process =
        "\\Device\\HarddiskVolume3\\Program Files\\Microsoft Office\\root\\Office16\\"
        "OUTLOOK.EXE";
    // Taken from the string itself, so the length follows when a path is changed. The same holds
    // for the process name below.
    e.add("FileNameLength", std::to_string(file.size()), Kind::UInt16);
    e.add("FileNameBuffer", file);
    e.add("ProcessNameLength", std::to_string(process.size()), Kind::UInt16);
    e.add("ProcessNameBuffer", process);
    e.add("RequestedPolicy", "8", Kind::UInt8);
    e.add("ValidatedPolicy", "1", Kind::UInt8);
    e.add("Status", "0xc0000428", Kind::HexInt32);
    e.message = "Code Integrity determined that a process (" + process + ") attempted to load " +
                file + " that did not meet the Microsoft signing level requirements.";
}

inline LogSpec codeIntegrityLog() {
    return {"Microsoft-Windows-CodeIntegrity/Operational", 0, false, {{1, ci3033}}};
}

// ---- Devices -------------------------------------------------------------------------------

inline void pnp400(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-Kernel-PnP", "{9c205a39-1250-487d-abd7-e831c6290539}", 400,
             4);
    e.task = 223;
    e.keywords = 0x4000000000000000ULL;
    // A row holds instance ID, driver file and class GUID, which have to match each other. The
    // remaining items are the same whichever device is picked.
    static const char* const devices[][3] = {
        {"USB\\VID_0781&PID_5583\\4C530001230915116245", "usbstor.inf",
         "{36fc9e60-c465-11cf-8056-444553540000}"},
        {"SWD\\WPDBUSENUM\\_??_USBSTOR#DISK&VEN_SANDISK&PROD_ULTRA_FIT", "wpdfs.inf",
         "{eec5ad98-8080-425f-922a-dabf3de3f69a}"},
        {"HID\\VID_046D&PID_C52B&MI_00\\7&2A3C7F1&0&0000", "input.inf",
         "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}"},
    };
    // The 3 has to equal the number of rows: a smaller number hides rows, a larger one reads past
    // the end of the table.
    const auto& d = devices[rng.below(3)];
    e.add("DeviceInstanceId", d[0]);
    e.add("DriverName", d[1]);
    e.add("ClassGuid", d[2], Kind::Guid);
    e.add("DriverDate", "06/21/2006");
    e.add("DriverVersion", "10.0.22621.1");
    e.add("DriverProvider", "Microsoft");
    e.add("DriverInbox", "true", Kind::Bool);
    e.add("DriverSection", "USBSTOR_BULK");
    e.add("DriverRank", "0xff0000", Kind::HexInt32);
    e.add("MatchingDeviceId", "USB\\Class_08");
    // Empty but still added, so that the items after it keep their places; the message likewise
    // shows the label with nothing behind it.
    e.add("OutrankedDrivers", "");
    e.add("DeviceUpdated", "false", Kind::Bool);
    e.add("Status", "0x0", Kind::HexInt32);
    e.add("ParentDeviceInstanceId", "USB\\ROOT_HUB30\\4&1b2f6a5c&0&0");
    // Repeats the fixed item values as literal text, so both places have to be edited together.
    // The rank is written in capitals here and in small letters in the item, and Status and
    // DriverInbox are left out.
    e.message = std::string("Device ") + d[0] + " was configured.\r\n\r\nDriver Name: " + d[1] +
                "\r\nClass Guid: " + d[2] +
                "\r\nDriver Date: 06/21/2006\r\nDriver Version: 10.0.22621.1\r\nDriver "
                "Provider: Microsoft\r\nDriver Section: USBSTOR_BULK\r\nDriver Rank: "
                "0xFF0000\r\nMatching Device Id: USB\\Class_08\r\nOutranked Drivers: \r\nDevice "
                "Updated: false\r\nParent Device: USB\\ROOT_HUB30\\4&1b2f6a5c&0&0";
}

inline LogSpec pnpLog() {
    return {"Microsoft-Windows-Kernel-PnP/Configuration", 0, false, {{1, pnp400}}};
}

// ---- Shell ---------------------------------------------------------------------------------

inline void shell9707(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-Shell-Core", "{30336ed4-e327-447c-9de0-51b652c86108}", 9707,
             5000);
    // Startup commands run for a person, so the system SID set by provider() is replaced.
    e.userSid = rng.pick(kPeople).sid;
    e.task = 9707;
    e.opcode = 1;
    e.keywords = 0x2000000000000000ULL;
    const char* command =
        rng.pick({"C:\\Program Files\\Contoso\\Backup\\cbackup.exe --tray",
                  "\"C:\\Program Files\\Microsoft OneDrive\\OneDrive.exe\" /background",
                  "C:\\Users\\Public\\Libraries\\update.exe -k"});
    const bool done = rng.chance(50);
    e.add("Command", command);
    // The header starts out as event 9707 with opcode 1, the beginning of a command. A finished
    // command turns it into 9708 with opcode 2 and adds the process ID as a second item; the task
    // number stays as it was.
    if (done) {
        e.id = 9708;
        e.opcode = 2;
        e.add("PID", std::to_string(rng.range(300, 20000) * 4), Kind::UInt32);
        // The ID is drawn inside the add call, so the item is the only place to get it from.
        e.message = std::string("Finished execution of command '") + command + "' (PID " +
                    e.value("PID") + ")";
    } else {
        e.message = std::string("Started execution of command '") + command + "'";
    }
}

inline LogSpec shellLog() {
    return {"Microsoft-Windows-Shell-Core/Operational", 0, false, {{1, shell9707}}};
}

// ---- Servicing (the Setup log) ---------------------------------------------------------------

inline void servicing2(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-Servicing", "{bd12f3b8-fc40-4a61-a307-b7a013a069c1}", 2,
             9164);
    e.keywords = 0x8000000000000000ULL;
    const char* package = rng.pick({"KB5035853", "KB5034765", "KB5036620"});
    const bool started = rng.chance(50);
    e.add("PackageIdentifier", package);
    // The two events carry different items. The start, ID 1, has the initial state, which moves
    // the intended state to third place; the completion, which keeps ID 2 from the call above, has
    // the intended state second and an error code after it. Look the items up by name when both
    // IDs are handled together.
    if (started) {
        e.id = 1;
        e.add("InitialPackageState", "Absent");
        e.add("IntendedPackageState", "Installed");
        e.add("Client", "UpdateAgentLCU");
        e.message = std::string("Initiating changes for package ") + package +
                    ". Current state is Absent. Target state is Installed. Client id: "
                    "UpdateAgentLCU.";
    } else {
        e.add("IntendedPackageState", "Installed");
        e.add("ErrorCode", "0x0", Kind::HexInt32);
        e.add("Client", "UpdateAgentLCU");
        e.message =
            std::string("Package ") + package + " was successfully changed to the Installed state.";
    }
}

inline LogSpec setupLog() {
    return {"Setup", 0, false, {{1, servicing2}}};
}

// ---- Printing ------------------------------------------------------------------------------

inline void printed307(Rng& rng, Event& e) {
    provider(rng, e, "Microsoft-Windows-PrintService", "{747ef6fd-e535-4d16-b510-42c90f6873a1}",
             307, 3012);
    e.version = 0;
    e.task = 26;
    e.opcode = 11;
    e.keywords = 0x4000000000000840ULL;
    const Account& who = rng.pick(kPeople);
    // The SID in the header and the owner in Param3 come from the same pick, so they name the same
    // person.
    e.userSid = who.sid;
    const char* document = rng.pick({"Rapport d'été.docx", "Q1, \"draft\".xlsx", "日本語メモ.txt"});
    const std::string pages = std::to_string(rng.range(1, 40));
    const std::string bytes = std::to_string(rng.range(20000, 4000000));
    e.userData = "DocumentPrinted";
    e.userDataNs =
        "http://manifests.microsoft.com/win/2005/08/windows/printing/spooler/core/events";
    // Drawn here without a variable of its own, so the message reads the document number back from
    // this item.
    e.add("Param1", std::to_string(rng.range(2, 300)));
    e.add("Param2", document);
    e.add("Param3", who.name);
    // The escaped text is two backslashes, giving the host in the \\HOST form, and the message
    // uses the same prefix.
    e.add("Param4", std::string("\\\\") + e.host);
    e.add("Param5", "HP LaserJet M507 (3. OG)");
    e.add("Param6", "10.20.2.40");
    // Size comes before page count, in the items as in the message. Both are plain numbers under
    // names that do not tell them apart, so swapping them would go unnoticed.
    e.add("Param7", bytes);
    e.add("Param8", pages);
    e.message = "Document " + e.value("Param1") + ", " + document + " owned by " + who.name +
                " on \\\\" + e.host +
                " was printed on HP LaserJet M507 (3. OG) through port 10.20.2.40.  Size in "
                "bytes: " +
                bytes + ". Pages printed: " + pages + ". No user action is required.";
}

// The channel name has to fit the provider name set in printed307; the two are separate strings
// that nothing checks against each other.
inline LogSpec printLog() {
    return {"Microsoft-Windows-PrintService/Operational", 0, false, {{1, printed307}}};
}

}  // namespace ravelstone::demo
