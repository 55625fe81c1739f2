/*
 * Fills blank Event records with sample entries for three Windows logs, taking the varying parts
 * from a seeded Rng. Each LogSpec function returns a table of weights and fill functions, whose
 * signature must match Template::fill. A fill function sets the header fields, directly or through
 * a shared helper, then appends data values in order and composes the message, sometimes by
 * reading those values back. It expects a fresh Event: fields it leaves alone keep their defaults,
 * and add() appends to whatever is there. Adding, removing or reordering a draw shifts the later
 * results from the same Rng.
 */
#pragma once

// Application, System and Security. The classic reader shows the first insertion string as the
// message, so every template here leads its event data with the most telling value.

#include <string>
#include <string_view>
#include <utility>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

inline constexpr std::uint64_t kAuditSuccess = 0x8020000000000000ULL;
inline constexpr std::uint64_t kAuditFailure = 0x8010000000000000ULL;
// Bit 55 alone, without the top bit that Event's default keywords carry. Templates therefore
// assign this value; OR-ing it into the default would give kScm instead.
inline constexpr std::uint64_t kClassic = 0x80000000000000ULL;
// kClassic plus the top bit: 0x0080000000000000 | 0x8000000000000000.
inline constexpr std::uint64_t kScm = 0x8080000000000000ULL;

// ---- Security ------------------------------------------------------------------------------

inline void audit(Rng& rng, Event& e, unsigned id, int task, std::uint64_t keywords) {
    // Common header of the audit templates. It makes one draw, for the thread, and does not touch
    // version, so templates that need something other than 0 set it themselves.
    e.provider = "Microsoft-Windows-Security-Auditing";
    e.providerGuid = "{54849625-5478-4994-a5ba-3e3b0328c30d}";
    e.id = id;
    // levelName() has no name for 0, so the RenderingInfo of these events has no Level element.
    e.level = 0;
    e.task = task;
    e.keywords = keywords;
    e.pid = 788;
    e.tid = static_cast<unsigned>(rng.range(800, 9000));
}

// The SID goes in first, so a template that should lead with its target must add the target fields
// before calling this. The logon ID is passed in, not drawn here, which lets callers pair a fixed
// ID with kSystem.
inline void addSubject(Event& e, const Account& a, const std::string& logon) {
    e.add("SubjectUserSid", a.sid);
    e.add("SubjectUserName", a.name);
    e.add("SubjectDomainName", a.domain);
    e.add("SubjectLogonId", logon);
}

inline std::string clientIp(Rng& rng, bool outside) {
    // Both branches make exactly one draw, so the flag does not shift later results. The outside
    // prefix is a block reserved for documentation and names no real host.
    return outside ? "203.0.113." + std::to_string(rng.range(2, 250))
                   : "10.20.4." + std::to_string(rng.range(10, 90));
}

inline void logon4624(Rng& rng, Event& e) {
    audit(rng, e, 4624, 12544, kAuditSuccess);
    e.version = 2;
    // One draw decides account, logon type and token together: 0-4 give kSystem with type 5, 5
    // gives kDwm with type 2, 6-7 a person with type 2, 7 or 10, and 8-9 a person with type 3. The
    // thresholds in the lines below must be changed as a set.
    const int kind = rng.range(0, 9);
    const Account& who = kind < 5 ? kSystem : kind == 5 ? kDwm : rng.pick(kPeople);
    // Only kinds 6 and 7 draw again here. pick() returns a reference into the braced list, which
    // dies at the end of the statement, so the result has to be copied, as it is into this int.
    const int type = kind < 5 ? 5 : kind == 5 ? 2 : kind < 8 ? rng.pick({2, 7, 10}) : 3;
    e.add("TargetUserName", who.name);
    e.add("TargetDomainName", who.domain);
    e.add("TargetUserSid", who.sid);
    // The ID for kSystem is the same constant that addSubject() receives below; the other accounts
    // get a generated one.
    e.add("TargetLogonId", kind < 5 ? "0x3e7" : logonId(rng));
    e.add("LogonType", std::to_string(type));
    addSubject(e, kSystem, "0x3e7");
    // The trailing blanks are part of the values, so trimming them changes the data.
    e.add("LogonProcessName", type == 3 ? "NtLmSsp " : type == 5 ? "Advapi  " : "User32 ");
    e.add("AuthenticationPackageName", type == 3 ? "NTLM" : "Negotiate");
    e.add("WorkstationName", type == 3 ? "LAPTOP-7QK2" : "WS01");
    e.add("ProcessName", type == 3 ? "-" : "C:\\Windows\\System32\\services.exe");
    // Types 3 and 10 draw an address and then a port; the other types draw neither and write a
    // dash for both. The two conditions must stay alike, or an address could appear without a
    // port.
    e.add("IpAddress", type == 3 || type == 10 ? clientIp(rng, false) : "-");
    e.add("IpPort", type == 3 || type == 10 ? std::to_string(rng.range(49152, 65535)) : "-");
    e.add("ElevatedToken", kind < 6 ? "%%1842" : "%%1843");
    e.message = "An account was successfully logged on.";
}

inline void logon4625(Rng& rng, Event& e) {
    audit(rng, e, 4625, 12544, kAuditFailure);
    static const char* const names[] = {"administrator", "admin", "sean.o'brien",
                                        "Ünal.Yılmaz",   "test",  "alice"};
    const char* name = rng.pick(names);
    e.add("TargetUserName", name);
    // Two letters are enough to single out "alice" in this list: "administrator" and "admin" begin
    // with "ad" and get WS01. A new name beginning with "al" would land in CORP as well.
    e.add("TargetDomainName", name[0] == 'a' && name[1] == 'l' ? "CORP" : "WS01");
    e.add("TargetUserSid", "S-1-0-0");
    e.add("Status", "0xc000006d");
    // Seven failures in ten take the first code and the rest the second; Status stays the same for
    // both.
    e.add("SubStatus", rng.chance(70) ? "0xc000006a" : "0xc0000064");
    e.add("FailureReason", "%%2313");
    // Kept in a local because logon type and workstation must agree: remote gives "3" and a dash,
    // otherwise "10" and a name. The address comes from the outside block in both cases.
    const bool remote = rng.chance(60);
    e.add("LogonType", remote ? "3" : "10");
    // The temporary Account lives until the call returns, which is long enough because add() takes
    // its value as a std::string of its own.
    addSubject(e, Account{"S-1-0-0", "-", "-", false}, "0x0");
    e.add("LogonProcessName", "NtLmSsp ");
    e.add("AuthenticationPackageName", "NTLM");
    e.add("WorkstationName", remote ? "-" : "KALI");
    e.add("IpAddress", clientIp(rng, true));
    e.add("IpPort", "0");
    e.message = "An account failed to log on.";
}

inline void logoff4634(Rng& rng, Event& e) {
    audit(rng, e, 4634, 12545, kAuditSuccess);
    // Account, logon ID and type are separate draws. Nothing is carried over from a logon4624
    // event, so a logoff is not matched to a particular logon.
    const Account& who = rng.chance(50) ? kDwm : rng.pick(kPeople);
    e.add("TargetUserName", who.name);
    e.add("TargetDomainName", who.domain);
    e.add("TargetUserSid", who.sid);
    e.add("TargetLogonId", logonId(rng));
    e.add("LogonType", rng.chance(50) ? "2" : "3");
    e.message = "An account was logged off.";
}

inline void privileges4672(Rng& rng, Event& e) {
    audit(rng, e, 4672, 12548, kAuditSuccess);
    // Drawn once and reused, so that name, SID, domain and logon ID describe the same account.
    const bool admin = rng.chance(25);
    // The subject fields are written out here because addSubject() would put the SID first; this
    // way the name is the first insertion string.
    e.add("SubjectUserName", admin ? kAdmin.name : kSystem.name);
    e.add("SubjectUserSid", admin ? kAdmin.sid : kSystem.sid);
    e.add("SubjectDomainName", admin ? kAdmin.domain : kSystem.domain);
    e.add("SubjectLogonId", admin ? logonId(rng) : "0x3e7");
    // One value, with CR LF and three tabs between the names. appendEscaped() turns each such
    // break into &#13;&#10;&#9;&#9;&#9;, so the event still fits on one line.
    e.add(
        "PrivilegeList",
        "SeAssignPrimaryTokenPrivilege\r\n\t\t\tSeTcbPrivilege\r\n\t\t\tSeSecurityPrivilege\r\n"
        "\t\t\tSeTakeOwnershipPrivilege\r\n\t\t\tSeDebugPrivilege\r\n\t\t\tSeImpersonatePrivilege");
    e.message = "Special privileges assigned to new logon.";
}

inline void process4688(Rng& rng, Event& e) {
    audit(rng, e, 4688, 13312, kAuditSuccess);
    e.version = 2;
    struct Proc {
        const char* image;
        const char* command;
    };
    // The command lines also exercise escaping: & and > in the cmd.exe row become &amp; and &gt;,
    // while double quotes pass unchanged because the XML attributes are single-quoted.
    static const Proc procs[] = {
        {"C:\\Windows\\System32\\svchost.exe", "C:\\Windows\\system32\\svchost.exe -k netsvcs -p"},
        {"C:\\Windows\\System32\\cmd.exe",
         "cmd.exe /c \"echo build & dir C:\\Build > C:\\Temp\\out.txt\""},
        {"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
         "powershell.exe -NoProfile -File \"C:\\Scripts\\Get-Inventory.ps1\""},
        {"C:\\Program Files\\Contoso\\Backup\\cbackup.exe",
         "\"C:\\Program Files\\Contoso\\Backup\\cbackup.exe\" --job \"Nightly, full\""},
        {"C:\\Users\\renée.dupont\\AppData\\Local\\Programs\\Bücherwurm\\Bücherwurm.exe",
         "\"Bücherwurm.exe\" --open \"Rapport d'été.docx\""},
        {"C:\\Windows\\System32\\conhost.exe",
         "\\??\\C:\\Windows\\system32\\conhost.exe 0xffffffff"},
    };
    const Proc& p = rng.pick(procs);
    const Account& who = rng.chance(40) ? kSystem : rng.pick(kPeople);
    e.add("NewProcessName", p.image);
    e.add("CommandLine", p.command);
    // Multiplying by 4 keeps process IDs multiples of four, as on Windows: a draw of 300 gives
    // 1200, written 0x4b0. The parent ID below is made the same way, from a separate draw.
    e.add("NewProcessId", hex(rng.range(300, 20000) * 4));
    // Wrapping one side in string_view makes == compare characters. The same test selects the
    // mandatory label below, so logon ID and label agree about whether this is kSystem.
    addSubject(e, who, std::string_view(who.sid) == kSystem.sid ? "0x3e7" : logonId(rng));
    e.add("TokenElevationType", rng.pick({"%%1936", "%%1937", "%%1938"}));
    e.add("ProcessId", hex(rng.range(100, 8000) * 4));
    e.add("ParentProcessName", "C:\\Windows\\explorer.exe");
    e.add("MandatoryLabel",
          std::string_view(who.sid) == kSystem.sid ? "S-1-16-16384" : "S-1-16-8192");
    e.message = "A new process has been created.";
}

inline void explicit4648(Rng& rng, Event& e) {
    audit(rng, e, 4648, 12544, kAuditSuccess);
    // Account, target and process are fixed; the variation is in the thread and the subject's
    // logon ID. The target goes in before the subject, so the account whose credentials were used
    // leads.
    e.add("TargetUserName", kSvcBackup.name);
    e.add("TargetDomainName", kSvcBackup.domain);
    e.add("TargetServerName", "fs01.corp.contoso.com");
    addSubject(e, kAlice, logonId(rng));
    e.add("ProcessName", "C:\\Windows\\System32\\runas.exe");
    e.message = "A logon was attempted using explicit credentials.";
}

inline void lockout4740(Rng& rng, Event& e) {
    audit(rng, e, 4740, 13824, kAuditSuccess);
    // The target fields precede addSubject() so that the locked account, not kSystem, supplies the
    // first insertion string.
    e.add("TargetUserName", kSean.name);
    e.add("TargetDomainName", "WS01");
    e.add("TargetSid", kSean.sid);
    addSubject(e, kSystem, "0x3e7");
    e.message = "A user account was locked out.";
}

inline void created4720(Rng& rng, Event& e) {
    audit(rng, e, 4720, 13824, kAuditSuccess);
    e.add("TargetUserName", "Ünal.Yılmaz");
    e.add("TargetDomainName", "WS01");
    e.add("TargetSid", "S-1-5-21-1004336348-1177238915-682003330-1009");
    addSubject(e, kAdmin, logonId(rng));
    // The comma, parentheses and double quotes are deliberate content for whatever reads or
    // exports the value; appendEscaped() leaves them as they are.
    e.add("DisplayName", "Ünal Yılmaz (contractor, \"temp\")");
    e.message = "A user account was created.";
}

// The log-cleared event carries UserData instead of EventData: no insertion strings at all.
inline void cleared1102(Rng& rng, Event& e) {
    // The header is set by hand because provider, level and keywords all differ from what audit()
    // writes.
    e.provider = "Microsoft-Windows-Eventlog";
    e.providerGuid = "{fc65ddd8-d6ef-4962-83d5-6e5cfe9ce148}";
    e.id = 1102;
    e.level = 4;
    e.task = 104;
    // Shares bit 53 with kAuditSuccess but has bit 62 where that constant has bit 63, so comparing
    // for equality with kAuditSuccess misses this event.
    e.keywords = 0x4020000000000000ULL;
    e.pid = 1364;
    e.tid = static_cast<unsigned>(rng.range(1400, 9000));
    e.userDataXml = std::string(
                        "<LogFileCleared "
                        "xmlns='http://manifests.microsoft.com/win/2004/08/windows/eventlog'>"
                        "<SubjectUserSid>") +
                    kAdmin.sid +
                    "</SubjectUserSid><SubjectUserName>Administrator</SubjectUserName>"
                    "<SubjectDomainName>WS01</SubjectDomainName>"
                    "<SubjectLogonId>0x4f2a1c</SubjectLogonId></LogFileCleared>";
    e.message = "The audit log was cleared.";
}

inline LogSpec securityLog() {
    // Weights are relative and need not add up to 100. Here they total 933, so logon4624 makes up
    // about 27 percent of the log and cleared1102 about 0.3 percent.
    return {"Security",
            30,
            true,
            {{250, logon4624},
             {80, logon4625},
             {150, logoff4634},
             {150, privileges4672},
             {250, process4688},
             {30, explicit4648},
             {10, lockout4740},
             {10, created4720},
             {3, cleared1102}}};
}

// ---- System --------------------------------------------------------------------------------

inline void scm(Rng& rng, Event& e, unsigned id, int qualifiers, int level) {
    // Common header of the service templates, with one draw for the thread. Qualifiers are the
    // upper 16 bits of the full classic ID: 16384 is 0x4000 and 7036 is 0x1B7C, together
    // 0x40001B7C.
    e.provider = "Service Control Manager";
    e.providerGuid = "{555908d1-a6d7-4695-8e1e-26931d2012f4}";
    e.sourceName = "Service Control Manager";
    e.id = id;
    e.qualifiers = qualifiers;
    e.level = level;
    e.keywords = kScm;
    e.pid = 712;
    e.tid = static_cast<unsigned>(rng.range(716, 9000));
}

// pick() takes the length from the array type, so a name can be added without further edits. It
// changes the modulus, though, and with it the names a given seed produces.
inline const char* const kServices[] = {
    "Windows Update",
    "Background Intelligent Transfer Service",
    "Windows Modules Installer",
    "Print Spooler",
    "Microsoft Defender Antivirus Network Inspection Service",
    "Windows Error Reporting Service",
    "Contoso Überwachungsdienst",
    "Software Protection",
};

inline void state7036(Rng& rng, Event& e) {
    scm(rng, e, 7036, 16384, 4);
    // Service and state are held in locals because each appears in both the data and the message;
    // drawing again for the message could contradict the data.
    const char* service = rng.pick(kServices);
    const bool running = rng.chance(50);
    e.add("param1", service);
    e.add("param2", running ? "running" : "stopped");
    e.message = std::string("The ") + service + " service entered the " +
                (running ? "running" : "stopped") + " state.";
}

inline void startType7040(Rng& rng, Event& e) {
    scm(rng, e, 7040, 16384, 4);
    // This SID ends up in the UserID attribute of the Security element and is not part of the
    // event data.
    e.userSid = rng.chance(50) ? kSystem.sid : kAdmin.sid;
    const char* service = rng.pick(kServices);
    e.add("param1", service);
    e.add("param2", "demand start");
    e.add("param3", "auto start");
    e.add("param4", "BITS");
    e.message = std::string("The start type of the ") + service +
                " service was changed from demand start to auto start.";
}

inline void failed7000(Rng& rng, Event& e) {
    scm(rng, e, 7000, 49152, 2);
    e.add("param1", "Contoso Update Service");
    // The data keeps the raw placeholder, while the message carries the finished sentence. A
    // reader that shows insertion strings and one that shows rendered text therefore display
    // different things.
    e.add("param2", "%%2");
    e.message =
        "The Contoso Update Service service failed to start due to the following error: \r\n"
        "The system cannot find the file specified.";
}

inline void crashed7031(Rng& rng, Event& e) {
    scm(rng, e, 7031, 49152, 2);
    e.add("param1", "Print Spooler");
    e.add("param2", std::to_string(rng.range(1, 3)));
    e.add("param3", "60000");
    e.add("param4", "1");
    e.add("param5", "Restart the service");
    e.message =
        "The Print Spooler service terminated unexpectedly.  It has done this 1 time(s).  The "
        "following corrective action will be taken in 60000 milliseconds: Restart the service.";
}

inline void kernelPower41(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-Kernel-Power";
    e.providerGuid = "{331c3b3a-2005-44c2-ac5e-77220c37d6b4}";
    e.id = 41;
    e.version = 8;
    e.level = 1;
    e.task = 63;
    e.keywords = 0x8000400000000002ULL;
    e.userSid = kSystem.sid;
    // pid is left at Event's default of 4.
    e.tid = 8;
    // One draw keeps code and parameter consistent: "159" goes with "0x3", and "0" with "0x0". The
    // code is decimal text and the parameter hexadecimal.
    const bool bugcheck = rng.chance(30);
    e.add("BugcheckCode", bugcheck ? "159" : "0");
    e.add("BugcheckParameter1", bugcheck ? "0x3" : "0x0");
    e.add("SleepInProgress", "0");
    e.add("PowerButtonTimestamp", "0");
    e.message =
        "The system has rebooted without cleanly shutting down first. This error could be caused "
        "if the system stopped responding, crashed, or lost power unexpectedly.";
}

inline void eventlog6005(Rng& rng, Event& e) {
    e.provider = "EventLog";
    // One template yields two IDs. The message below is chosen by e.id, so the ID has to be set
    // first. No data is added, so the event is written with an empty EventData element.
    e.id = rng.chance(50) ? 6005 : 6006;
    e.qualifiers = 32768;
    e.keywords = kClassic;
    e.pid = 0;
    e.tid = 0;
    e.message =
        e.id == 6005 ? "The Event log service was started." : "The Event log service was stopped.";
}

// Uptime: its first insertion strings are empty, as Windows writes them.
inline void uptime6013(Rng& rng, Event& e) {
    e.provider = "EventLog";
    e.id = 6013;
    e.qualifiers = 32768;
    e.keywords = kClassic;
    e.pid = 0;
    e.tid = 0;
    // These values have no names, so position alone identifies them: four entries here make the
    // seconds the fifth. value() skips unnamed fields and cannot find them.
    for (int i = 0; i < 4; ++i) {
        e.addUnnamed("");
    }
    // From one hour to 2,000,000 seconds, about 23 days. The number is kept for the message, which
    // must repeat it.
    const int seconds = rng.range(3600, 2000000);
    e.addUnnamed(std::to_string(seconds));
    e.addUnnamed("60");
    e.addUnnamed("0 Coordinated Universal Time");
    e.message = "The system uptime is " + std::to_string(seconds) + " seconds.";
}

inline void shutdown1074(Rng& rng, Event& e) {
    e.provider = "User32";
    e.providerGuid = "{b0aa8734-56f7-41cc-b2f4-de228e98b946}";
    e.sourceName = "User32";
    e.id = 1074;
    e.qualifiers = 32768;
    e.keywords = kScm;
    // The user is drawn here once, and param7 is derived from the stored SID, so the UserID
    // attribute and the name in the data refer to the same person.
    e.userSid = rng.chance(50) ? kAlice.sid : kSean.sid;
    e.pid = 1120;
    e.tid = static_cast<unsigned>(rng.range(1200, 9000));
    e.add("param1", "C:\\Windows\\system32\\winlogon.exe (WS01)");
    e.add("param2", "WS01");
    e.add("param3", "Operating System: Upgrade (Planned)");
    e.add("param4", "0x80020003");
    e.add("param5", "restart");
    e.add("param6", "");
    e.add("param7", e.userSid == kAlice.sid ? "CORP\\alice" : "CORP\\sean.o'brien");
    // Reads param7 back from the data, so it has to come after the add() above; value() returns an
    // empty string for a name not yet added.
    e.message =
        "The process C:\\Windows\\system32\\winlogon.exe (WS01) has initiated the restart "
        "of computer WS01 on behalf of user " +
        e.value("param7") + " for the following reason: Operating System: Upgrade.";
}

inline void time37(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-Time-Service";
    e.providerGuid = "{06edcfeb-0fd0-4e53-acca-a6f8bbf81bcb}";
    e.id = 37;
    e.keywords = 0x8000000000000000ULL;
    // level is not set, so it stays at the default 4, Information. qualifiers stays at -1, which
    // leaves the attribute out of EventID.
    e.userSid = kLocalService.sid;
    e.pid = 1504;
    e.tid = static_cast<unsigned>(rng.range(1510, 9000));
    e.add("TimeSource", "time.windows.com,0x8 (ntp.m|0x8|0.0.0.0:123->20.101.57.9:123)");
    e.message = "The time provider NtpClient is currently receiving valid time data from " +
                e.value("TimeSource") + ".";
}

inline void dns1014(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-DNS-Client";
    e.providerGuid = "{1c95126e-7eea-49a9-a3fe-a378b03ddb4d}";
    e.id = 1014;
    e.level = 3;
    e.task = 1014;
    e.keywords = 0x4000000000000000ULL;
    e.userSid = kNetworkService.sid;
    e.pid = 2388;
    e.tid = static_cast<unsigned>(rng.range(2400, 9000));
    // The name is drawn inside the add() call and then read back through value(), so the message
    // cannot disagree with the data.
    e.add("QueryName", rng.pick({"telemetry.contoso.example", "fs01.corp.contoso.com",
                                 "wpad.corp.contoso.com"}));
    e.add("AddressLength", "128");
    e.message = "Name resolution for the name " + e.value("QueryName") +
                " timed out after none "
                "of the configured DNS servers responded.";
}

inline void disk(Rng& rng, Event& e) {
    e.provider = "disk";
    e.keywords = kClassic;
    e.pid = 4;
    e.tid = static_cast<unsigned>(rng.range(100, 900));
    // The two branches are different events from one provider. The second makes an additional
    // draw, for the block address.
    if (rng.chance(50)) {
        e.id = 7;
        e.qualifiers = 49156;  // 0xC004: the classic ID 0xC0040007 has its top bit set
        e.level = 2;
        e.add("param1", "\\Device\\Harddisk1\\DR1");
        e.message = "The device, \\Device\\Harddisk1\\DR1, has a bad block.";
    } else {
        e.id = 153;
        // 0x8004, so the full ID with event 153 (0x99) is 0x80040099, which also has its top bit
        // set.
        e.qualifiers = 32772;
        e.level = 3;
        e.add("param1", "\\Device\\Harddisk0\\DR0");
        e.add("param2", hex(rng.range(0x1000, 0xffff)));
        e.message = "The IO operation at logical block address " + e.value("param2") +
                    " for Disk 0 (PDO name: \\Device\\00000031) was retried.";
    }
}

inline void update19(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-WindowsUpdateClient";
    e.providerGuid = "{945a8954-c147-4acd-923f-40c45405a658}";
    e.id = rng.chance(85) ? 19 : 20;
    // Level follows the ID: 19 is written as Information and 20, about 15 percent of cases, as
    // Error.
    e.level = e.id == 19 ? 4 : 2;
    e.task = 1;
    e.keywords = 0x8000000000004018ULL;
    e.userSid = kSystem.sid;
    e.pid = 4108;
    e.tid = static_cast<unsigned>(rng.range(4110, 9000));
    // Adjacent literals join, so this list has two titles, not four. Only the comma after the
    // first closing parenthesis separates them.
    e.add("updateTitle", rng.pick({"2024-03 Cumulative Update for Windows 11 Version 23H2 for "
                                   "x64-based Systems (KB5035853)",
                                   "Security Intelligence Update for Microsoft Defender "
                                   "Antivirus - KB2267602 (Version 1.407.456.0)"}));
    e.add("updateGuid", guid(rng));
    e.add("updateRevisionNumber", "1");
    // A failure has four data values and a success three, so a reader cannot count on errorCode
    // being present.
    if (e.id == 20) {
        e.add("errorCode", "0x800f0922");
        e.message =
            "Installation Failure: Windows failed to install the following update with "
            "error 0x800f0922: " +
            e.value("updateTitle") + ".";
    } else {
        e.message =
            "Installation Successful: Windows successfully installed the following "
            "update: " +
            e.value("updateTitle");
    }
}

inline LogSpec systemLog() {
    // The weights total 551, so state7036 alone accounts for about 64 percent of this log.
    return {"System",
            15,
            true,
            {{350, state7036},
             {40, startType7040},
             {15, failed7000},
             {8, crashed7031},
             {6, kernelPower41},
             {12, eventlog6005},
             {20, uptime6013},
             {5, shutdown1074},
             {30, time37},
             {30, dns1014},
             {10, disk},
             {25, update19}}};
}

// ---- Application ---------------------------------------------------------------------------

inline void appError1000(Rng& rng, Event& e) {
    e.provider = "Application Error";
    e.id = 1000;
    // Zero is not the same as leaving the field alone: it writes Qualifiers='0', whereas the
    // default -1 writes no attribute.
    e.qualifiers = 0;
    e.level = 2;
    e.task = 100;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    // The thread ID is derived from the process ID and costs no draw. The other templates with a
    // drawn process ID do the same, each with its own offset.
    e.tid = e.pid + 4;
    static const char* const apps[] = {"OUTLOOK.EXE", "Bücherwurm.exe", "日本語エディタ.exe",
                                       "chrome.exe"};
    const char* app = rng.pick(apps);
    e.add("AppName", app);
    e.add("AppVersion", "16.0.17328.20142");
    e.add("AppTimeStamp", "65d3f1a2");
    e.add("ModuleName", "ntdll.dll");
    e.add("ModuleVersion", "10.0.22621.3155");
    e.add("ExceptionCode", "c0000005");
    e.add("FaultingOffset", "000000000002f5b3");
    // Versions and codes are repeated here as literals, so a change to the data values above needs
    // the same change in this text. The exception code has no 0x prefix in the data but has one
    // here.
    e.message = std::string("Faulting application name: ") + app +
                ", version: 16.0.17328.20142, time stamp: 0x65d3f1a2\r\nFaulting module name: "
                "ntdll.dll, version: 10.0.22621.3155, time stamp: 0x9d1c2f6b\r\nException code: "
                "0xc0000005\r\nFault offset: 0x000000000002f5b3";
}

inline void appHang1002(Rng& rng, Event& e) {
    e.provider = "Application Hang";
    e.id = 1002;
    e.qualifiers = 0;
    e.level = 2;
    e.task = 101;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 8;
    e.add("AppName", "EXCEL.EXE");
    e.add("AppVersion", "16.0.17328.20142");
    // The hang type appears in the data only; the message does not mention it.
    e.add("HangType", "Cross-thread");
    e.message =
        "The program EXCEL.EXE version 16.0.17328.20142 stopped interacting with Windows "
        "and was closed.";
}

inline void wer1001(Rng& rng, Event& e) {
    e.provider = "Windows Error Reporting";
    e.id = 1001;
    e.qualifiers = 0;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 12;
    // Gives a ten-digit number from 1000000000 to 9999999998. The upper end does not fit in 32
    // bits, which rules out range() with its int result. The text is kept because data and message
    // both use it.
    const std::string bucket = std::to_string(1000000000ULL + rng.below(8999999999ULL));
    e.addUnnamed("Fault bucket " + bucket + ", type 4");
    e.addUnnamed("APPCRASH");
    e.addUnnamed("Not available");
    e.addUnnamed("0");
    e.addUnnamed(rng.pick({"OUTLOOK.EXE", "Bücherwurm.exe", "日本語エディタ.exe"}));
    e.message = "Fault bucket " + bucket +
                ", type 4\r\nEvent Name: APPCRASH\r\nResponse: Not "
                "available\r\nCab Id: 0";
}

inline void msi11707(Rng& rng, Event& e) {
    e.provider = "MsiInstaller";
    e.qualifiers = 0;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 16;
    // Copying into userSid within this statement matters, because pick() returns a reference into
    // the temporary list.
    e.userSid = rng.pick({kAlice.sid, kAdmin.sid, kSystem.sid, kSean.sid});
    static const char* const products[] = {
        "Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38.33130",
        "Logiciel de présentation « Diapo » 3.2",
        "日本語入力 ツール 2.1",
        "Contoso Backup Agent, Version 4.2 (\"stable\")",
    };
    const char* product = rng.pick(products);
    // The branches differ in shape: the first adds one complete sentence, the second a bare
    // product name followed by four details. With the closing value added after them, that makes
    // two or six strings.
    if (rng.chance(60)) {
        e.id = 11707;
        e.addUnnamed(std::string("Product: ") + product +
                     " -- Installation completed successfully.");
    } else {
        e.id = 1033;
        e.addUnnamed(product);
        e.addUnnamed("4.2.0.118");
        // This is the product language named in the message, which happens to be the same number
        // as the event ID.
        e.addUnnamed("1033");
        e.addUnnamed("0");
        e.addUnnamed("Contoso, Ltd.");
    }
    e.addUnnamed("(NULL)");
    e.message =
        e.id == 11707
            ? e.data.front().second
            : "Windows Installer installed the product. Product Name: " + e.data.front().second +
                  ". Product Version: 4.2.0.118. Product Language: 1033. "
                  "Manufacturer: Contoso, Ltd.. Installation success or error "
                  "status: 0.";
}

// Software Protection: the EventSourceName differs from the provider name.
inline void spp16384(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-Security-SPP";
    // Upper-case, unlike the other provider GUIDs here. appendEventXml() copies it unchanged, so
    // comparisons downstream have to ignore case.
    e.providerGuid = "{E23B33B0-C8C9-472C-A5F9-F2BDFEA0F156}";
    e.sourceName = "Software Protection Platform Service";
    // Set for both branches. 16384 is 0x4000, so the full IDs are 0x40004000 and 0x4000400A; in
    // the first branch ID and qualifiers are equal by coincidence.
    e.qualifiers = 16384;
    e.keywords = kClassic;
    e.pid = 0;
    e.tid = 0;
    if (rng.chance(75)) {
        e.id = 16384;
        e.addUnnamed("2124-02-18T09:41:12Z");
        e.addUnnamed("RulesEngine");
        e.message =
            "Successfully scheduled Software Protection service for re-start at "
            "2124-02-18T09:41:12Z. Reason: RulesEngine.";
    } else {
        e.id = 16394;  // no insertion strings at all
        e.message = "Offline downlevel migration succeeded.";
    }
}

inline void dotnet1026(Rng& rng, Event& e) {
    e.provider = ".NET Runtime";
    e.id = 1026;
    e.qualifiers = 0;
    e.level = 2;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 20;
    // The whole report, stack trace included, is a single unnamed string. Its CR LF pairs become
    // character references in the XML, so the line breaks survive on one physical line.
    e.addUnnamed(
        "Application: Contoso.Reporting.exe\r\nCoreCLR Version: 8.0.224.6711\r\n.NET Version: "
        "8.0.2\r\nDescription: The process was terminated due to an unhandled exception.\r\n"
        "Exception Info: System.InvalidOperationException: Sequence contains no elements\r\n"
        "   at System.Linq.ThrowHelper.ThrowNoElementsException()\r\n"
        "   at Contoso.Reporting.Program.Main(String[] args)\r\n");
    e.message = e.data.front().second;
}

inline void contoso(Rng& rng, Event& e, unsigned id, int level) {
    // Common header of the backup templates. It makes two draws, process ID and then user, and
    // leaves qualifiers at -1, so these classic events have no Qualifiers attribute.
    e.provider = "Contoso Backup";
    e.id = id;
    e.level = level;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 24;
    // 0-5 select kSvcBackup (60 percent) and 6-7 kSean (20 percent); 8 and 9 name neither account.
    const int who = rng.range(0, 9);
    e.userSid = who < 6 ? kSvcBackup.sid : who < 8 ? kSean.sid : "";
}

// Contoso's message file is a bare "%1": the rendered text is the first insertion string.
inline void contosoText(Event& e, std::string text) {
    // The copy has to come before the move below; in the reverse order the message would be taken
    // from a moved-from string.
    e.message = text;
    e.addUnnamed(std::move(text));
}

inline void backupStarted(Rng& rng, Event& e) {
    contoso(rng, e, 100, 4);
    contosoText(e, "Backup job \"Nightly, full\" started for 3 volumes: C:, D:, E:");
}

// The fixed texts of the next two templates are the store's awkward-text probes: non-ASCII,
// quotes, apostrophes, commas, markup characters, CR LF and a character beyond U+FFFF.
inline void backupWarnings(Rng& rng, Event& e) {
    contoso(rng, e, 300, 3);
    contosoText(
        e,
        "Backup job \"Nightly, full\" finished with warnings:\r\n  2 files skipped (in use) <see "
        "log> & retried\r\n  Path: C:\\Users\\renée.dupont\\Documents\\Rapport d'été.docx");
    // Added after contosoText() so that the text stays the first insertion string. It repeats the
    // count of skipped files given in the text.
    e.addUnnamed("2");
}

inline void syncCompleted(Rng& rng, Event& e) {
    contoso(rng, e, 210, 4);
    // In UTF-8 the bytes of multi-byte characters are all above 0x7F, so the byte-wise
    // appendEscaped() passes them through intact and replaces just the apostrophes, angle brackets
    // and ampersand.
    contosoText(
        e,
        "Sync completed for folder 'Photos 📷 2024' — 日本語 file names, Grüße <12 items> & 0 "
        "errors");
}

inline void backupScanned(Rng& rng, Event& e) {
    contoso(rng, e, 200, 5);  // verbose tracing: the classic reader sees it as information
    // The count varies, so unlike its fixed-text neighbours this template seldom repeats a message
    // exactly. The apostrophes around the path are escaped on output.
    contosoText(e, "Scanned " + std::to_string(rng.range(1000, 99999)) +
                       " files in 'C:\\Users\\田中太郎\\Documents'");
}

inline void backupAgentStarted(Rng& rng, Event& e) {
    contoso(rng, e, 1, 0);  // level 0 ("log always"): classic type 0
    contosoText(e, "Contoso Backup agent 4.2 started (build 2024.03, channel “stable”)");
}

inline void backupCatalog(Rng& rng, Event& e) {
    // Level 1 is written as Critical. Together with the low weight in the table below, this gives
    // a small log few such events, or none.
    contoso(rng, e, 500, 1);
    contosoText(e, "Backup catalog is corrupt; all jobs are suspended until it is rebuilt.");
}

inline LogSpec applicationLog() {
    // The weights total 328, so spp16384 is about a quarter of this log and backupCatalog under
    // one percent. The shares of the three logs here, 30, 15 and 12, add up to 57 percent of all
    // events.
    return {"Application",
            12,
            true,
            {{40, appError1000},
             {10, appHang1002},
             {30, wer1001},
             {40, msi11707},
             {80, spp16384},
             {10, dotnet1026},
             {40, backupStarted},
             {15, backupWarnings},
             {10, syncCompleted},
             {40, backupScanned},
             {10, backupAgentStarted},
             {3, backupCatalog}}};
}

}  // namespace ravelstone::demo
