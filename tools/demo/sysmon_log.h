/*
 * Builds invented Sysmon events, whose message text is generated from their own data items. An
 * event function calls sysmon() first for the header and the leading items, then adds its own
 * items, and calls sysmonMessage() last, since an item added after that would be missing from the
 * text. The time must already be set in the Event, because sysmon() formats it into an item.
 * Program paths, command lines and users come from the shared table kImages, and sysmonLog() lists
 * the functions for the generator.
 */
#pragma once

// Microsoft-Windows-Sysmon/Operational: process, network, file, registry and DNS events.
// The channel reader shows RenderingInfo/Message, so every template renders its message as
// Windows does; data items carry Sysmon's names in its order.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// Sysmon renders its message as the header followed by one "Name: value" line per field.
inline void sysmonMessage(Event& e, const char* header) {
    // Assigns first and appends afterwards, so an earlier message is replaced. Each line break
    // goes in front of its field, which leaves none at the end: "Dns query:" is followed by a
    // break and "RuleName: -", and the text stops after the last value.
    e.message = header;
    for (const Field& f : e.data) {
        e.message += "\r\n";
        e.message += f.name;
        e.message += ": ";
        e.message += f.value;
    }
}

// Fills the header and puts four items at the front of the list: RuleName, UtcTime, ProcessGuid
// and ProcessId. The task number is the event ID again. The level is left alone, so sysmon255 can
// set its own afterwards.
inline void sysmon(Rng& rng, Event& e, unsigned id, int version) {
    e.provider = "Microsoft-Windows-Sysmon";
    e.providerGuid = "{5770385f-c22a-43e0-bf4c-06f5698ffbd9}";
    e.id = id;
    e.version = version;
    e.task = static_cast<int>(id);
    e.userSid = kSystem.sid;
    e.pid = 3120;
    e.tid = static_cast<unsigned>(rng.range(3130, 9000));
    e.add("RuleName", "-");
    e.add("UtcTime", sysmonTime(e.time));
    e.add("ProcessGuid", guid(rng), Kind::Guid);
    e.add("ProcessId", std::to_string(rng.range(300, 20000) * 4), Kind::UInt32);
}

// Keeps a program's path, command line and user together, so that one pick gives three values that
// belong to each other.
struct Image {
    const char* path;
    const char* command;
    const char* user;
};

// The pointers refer to string literals, which live as long as the program, so a picked entry can
// be held without care for its lifetime. The non-ASCII paths need this source to be read as UTF-8.
inline constexpr Image kImages[] = {
    {"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
     "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" --type=renderer",
     "CORP\\alice"},
    {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
     "powershell.exe -ExecutionPolicy Bypass -Command \"& {Get-Service | ? Status -eq 'Running'}\"",
     "CORP\\renée.dupont"},
    {"C:\\Windows\\System32\\svchost.exe",
     "C:\\Windows\\system32\\svchost.exe -k netsvcs -p -s BITS", "NT AUTHORITY\\SYSTEM"},
    {"C:\\Users\\田中太郎\\AppData\\Local\\Programs\\メモ帳プラス\\memo.exe",
     "\"memo.exe\" \"C:\\Users\\田中太郎\\Desktop\\日本語メモ.txt\"", "CORP\\田中太郎"},
    {"C:\\Program Files\\Contoso\\Backup\\cbackup.exe",
     "\"C:\\Program Files\\Contoso\\Backup\\cbackup.exe\" --job \"Nightly, full\"",
     "CORP\\svc_backup"},
};

inline void sysmon1(Rng& rng, Event& e) {
    sysmon(rng, e, 1, 5);
    const Image& img = rng.pick(kImages);
    // Finds the file name by moving the pointer past each backslash, so it ends up after the last
    // one: C:\Windows\System32\svchost.exe gives svchost.exe. A path without a backslash would be
    // kept whole, and one ending in a backslash would give an empty name. In UTF-8 no byte of a
    // multi-byte character equals a backslash, so the Japanese path is cut correctly too.
    const char* name = img.path;
    for (const char* p = img.path; *p; ++p) {
        if (*p == '\\') {
            name = p + 1;
        }
    }
    e.add("Image", img.path);
    e.add("FileVersion", "-");
    e.add("Description", "-");
    e.add("Product", "-");
    e.add("Company", "-");
    e.add("OriginalFileName", name);
    e.add("CommandLine", img.command);
    e.add("CurrentDirectory", "C:\\Windows\\system32\\");
    e.add("User", img.user);
    e.add("LogonGuid", guid(rng), Kind::Guid);
    e.add("LogonId", logonId(rng), Kind::HexInt64);
    e.add("TerminalSessionId", std::to_string(rng.range(0, 2)), Kind::UInt32);
    e.add("IntegrityLevel", rng.pick({"Medium", "High", "System"}));
    e.add("Hashes", "SHA256=" + hex(rng.next(), false) + hex(rng.next(), false));
    e.add("ParentProcessGuid", guid(rng), Kind::Guid);
    e.add("ParentProcessId", std::to_string(rng.range(300, 20000) * 4), Kind::UInt32);
    e.add("ParentImage", "C:\\Windows\\explorer.exe");
    e.add("ParentCommandLine", "C:\\Windows\\Explorer.EXE");
    // The parent gets the same user as the new process, while its ID and GUID are drawn
    // separately.
    e.add("ParentUser", img.user);
    sysmonMessage(e, "Process Create:");
}

inline void sysmon3(Rng& rng, Event& e) {
    sysmon(rng, e, 3, 5);
    const Image& img = rng.pick(kImages);
    e.add("Image", img.path);
    e.add("User", img.user);
    e.add("Protocol", "tcp");
    e.add("Initiated", "true", Kind::Bool);
    e.add("SourceIp", "10.20.4.17");
    e.add("SourcePort", std::to_string(rng.range(49152, 65535)), Kind::UInt16);
    // Address, host name and port are three separate draws, so nothing may rely on them matching.
    e.add("DestinationIp", rng.pick({"13.107.21.200", "142.250.185.78", "10.20.1.5"}));
    e.add("DestinationHostname", rng.pick({"edge.microsoft.com", "-", "fs01.corp.contoso.com"}));
    e.add("DestinationPort", rng.pick({"443", "445", "80"}), Kind::UInt16);
    sysmonMessage(e, "Network connection detected:");
}

inline void sysmon11(Rng& rng, Event& e) {
    sysmon(rng, e, 11, 2);
    const Image& img = rng.pick(kImages);
    e.add("Image", img.path);
    e.add("TargetFilename",
          rng.pick({"C:\\Users\\renée.dupont\\Downloads\\Facture n°2024-03 (copie).pdf",
                    "C:\\Users\\田中太郎\\Desktop\\日本語メモ.txt",
                    "C:\\Users\\alice\\Pictures\\🎉 party, \"final\".jpg",
                    "C:\\Windows\\Temp\\MpCmdRun.log"}));
    // Made from the same e.time as UtcTime, so the file counts as created at the moment of the
    // event.
    e.add("CreationUtcTime", sysmonTime(e.time));
    e.add("User", img.user);
    sysmonMessage(e, "File created:");
}

inline void sysmon22(Rng& rng, Event& e) {
    sysmon(rng, e, 22, 5);
    // Drives both status and results, so they cannot contradict each other: 0 comes with an
    // answer, 9003 with a dash. The answer text is the same whichever name was queried.
    const bool found = rng.chance(85);
    e.add("QueryName", rng.pick({"edge.microsoft.com", "www.google.com", "fs01.corp.contoso.com",
                                 "xn--bcher-kva.example"}));
    e.add("QueryStatus", found ? "0" : "9003");
    e.add("QueryResults", found ? "type:  5 edge.microsoft.com;::ffff:13.107.21.200;" : "-");
    e.add("Image", rng.pick(kImages).path);
    e.add("User", "CORP\\alice");
    sysmonMessage(e, "Dns query:");
}

inline void sysmon13(Rng& rng, Event& e) {
    // Has to run before the insert below, which needs at least one item in the list to insert
    // behind. Afterwards the order is RuleName, EventType, UtcTime, ProcessGuid, ProcessId, and
    // the message shows the same order because it is built last.
    sysmon(rng, e, 13, 2);
    // EventType comes second, right after RuleName.
    e.data.insert(e.data.begin() + 1, Field{"EventType", "SetValue"});
    e.add("Image", "C:\\Program Files\\Contoso\\Backup\\cbackup.exe");
    e.add("TargetObject", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Contoso");
    e.add("Details", "\"C:\\Program Files\\Contoso\\Backup\\cbackup.exe\" --tray");
    e.add("User", "NT AUTHORITY\\SYSTEM");
    sysmonMessage(e, "Registry value set:");
}

inline void sysmon255(Rng& rng, Event& e) {
    sysmon(rng, e, 255, 3);
    e.level = 2;
    // Drops the four items sysmon() has just added, since this event carries none of them but the
    // time, which is added again. The header fields stay, apart from the level set above.
    e.data.clear();
    e.add("UtcTime", sysmonTime(e.time));
    e.add("ID", "DriverCommunication");
    e.add("Description",
          "Failed to retrieve events - Last error: The I/O operation has been "
          "aborted because of either a thread exit or an application request.");
    sysmonMessage(e, "Error report:");
}

// The numbers add up to 1013 and are not percentages. The error report, with 3, has by far the
// smallest.
inline LogSpec sysmonLog() {
    return {"Microsoft-Windows-Sysmon/Operational",
            20,
            false,
            {{200, sysmon1},
             {300, sysmon3},
             {150, sysmon11},
             {300, sysmon22},
             {60, sysmon13},
             {3, sysmon255}}};
}

}  // namespace ravelstone::demo
