/*
 * Builds invented Security events, one function per event kind, and hands them to the generator as
 * the table in securityLog(). An event function sets the header fields, through audit() in all
 * cases but the log-cleared one, then appends the data items and sets the message text. The order
 * of the add calls is the order of the items in the event. The functions append and overwrite but
 * never reset, so they need a fresh Event. Nothing is remembered from one event to the next except
 * the state of the Rng, so a logoff does not refer back to a particular logon.
 */
#pragma once

// Security: Security-Auditing logon, privilege and process events (level 0 with audit
// keywords) and the log-cleared event.
// Each event's data items carry Windows' names in Windows' order, so that the demo shows what
// collected logs show (the classic reader's message, the first insertion string, is often a SID).

#include <string>
#include <string_view>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// Sets the header fields the audit events share and adds no data items. The version is not
// touched, which is why logon4624 and process4688 set it themselves. The process ID is fixed and
// only the thread ID is drawn.
inline void audit(Rng& rng, Event& e, unsigned id, int task, std::uint64_t keywords) {
    e.provider = "Microsoft-Windows-Security-Auditing";
    e.providerGuid = "{54849625-5478-4994-a5ba-3e3b0328c30d}";
    e.id = id;
    e.level = 0;
    e.task = task;
    e.keywords = keywords;
    e.pid = 788;
    e.tid = static_cast<unsigned>(rng.range(800, 9000));
}

// Appends at the current end of the list, so the place of the call decides where the subject
// stands: first in logon4624, after the target items in lockout4740. The logon ID is a separate
// argument because it belongs to a session, not to the account.
inline void addSubject(Event& e, const Account& a, const std::string& logon) {
    e.add("SubjectUserSid", a.sid, Kind::Sid);
    e.add("SubjectUserName", a.name);
    e.add("SubjectDomainName", a.domain);
    e.add("SubjectLogonId", logon, Kind::HexInt64);
}

inline std::string clientIp(Rng& rng, bool outside) {
    return outside ? "203.0.113." + std::to_string(rng.range(2, 250))
                   : "10.20.4." + std::to_string(rng.range(10, 90));
}

inline void logon4624(Rng& rng, Event& e) {
    audit(rng, e, 4624, 12544, kAuditSuccess);
    e.version = 2;
    // One draw settles both account and logon type, so that the two fit together. Values 0 to 4
    // give kSystem with type 5, 5 gives kDwm with type 2, 6 and 7 give a person with type 2, 7 or
    // 10, and the rest give a person with type 3. With kind 8, for example, the event gets NTLM,
    // the laptop's name and a client address.
    const int kind = rng.range(0, 9);
    const Account& who = kind < 5 ? kSystem : kind == 5 ? kDwm : rng.pick(kPeople);
    const int type = kind < 5 ? 5 : kind == 5 ? 2 : kind < 8 ? rng.pick({2, 7, 10}) : 3;
    addSubject(e, kSystem, "0x3e7");
    e.add("TargetUserSid", who.sid, Kind::Sid);
    e.add("TargetUserName", who.name);
    e.add("TargetDomainName", who.domain);
    // The system account keeps the ID already used for the subject; the other targets get a drawn
    // one.
    e.add("TargetLogonId", kind < 5 ? "0x3e7" : logonId(rng), Kind::HexInt64);
    e.add("LogonType", std::to_string(type), Kind::UInt32);
    // The trailing spaces belong to the values, so trimming them would change the data.
    e.add("LogonProcessName", type == 3 ? "NtLmSsp " : type == 5 ? "Advapi  " : "User32 ");
    e.add("AuthenticationPackageName", type == 3 ? "NTLM" : "Negotiate");
    e.add("WorkstationName", type == 3 ? "LAPTOP-7QK2" : "WS01");
    e.add("LogonGuid", "{00000000-0000-0000-0000-000000000000}", Kind::Guid);
    e.add("TransmittedServices", "-");
    e.add("LmPackageName", "-");
    e.add("KeyLength", "0", Kind::UInt32);
    e.add("ProcessId", type == 3 ? "0x0" : "0x2d4", Kind::Pointer);
    e.add("ProcessName", type == 3 ? "-" : "C:\\Windows\\System32\\services.exe");
    // Address and port test the same two types, so an event has both or a dash in both. Change the
    // conditions together.
    e.add("IpAddress", type == 3 || type == 10 ? clientIp(rng, false) : "-");
    e.add("IpPort", type == 3 || type == 10 ? std::to_string(rng.range(49152, 65535)) : "-");
    e.add("ImpersonationLevel", "%%1833");
    e.add("RestrictedAdminMode", "-");
    e.add("TargetOutboundUserName", "-");
    e.add("TargetOutboundDomainName", "-");
    e.add("VirtualAccount", "%%1843");
    e.add("TargetLinkedLogonId", "0x0", Kind::HexInt64);
    // Tests kind and not type, because type 2 occurs both for kDwm and for a person, and the two
    // differ here.
    e.add("ElevatedToken", kind < 6 ? "%%1842" : "%%1843");
    e.message = "An account was successfully logged on.";
}

inline void logon4625(Rng& rng, Event& e) {
    audit(rng, e, 4625, 12544, kAuditFailure);
    static const char* const names[] = {"administrator", "admin", "sean.o'brien",
                                        "Ünal.Yılmaz",   "test",  "alice"};
    const char* name = rng.pick(names);
    // The subject is a placeholder made for this one call, with the null SID and dashes for the
    // names. The temporary lives until the statement ends, which covers the call.
    addSubject(e, Account{"S-1-0-0", "-", "-", false}, "0x0");
    e.add("TargetUserSid", "S-1-0-0", Kind::Sid);
    e.add("TargetUserName", name);
    // Picks out "alice" by its first two letters: "admin" and "administrator" also start with an a
    // but go on with a d, so they get WS01. A new name starting with "al" would land in CORP as
    // well.
    e.add("TargetDomainName", name[0] == 'a' && name[1] == 'l' ? "CORP" : "WS01");
    e.add("Status", "0xc000006d", Kind::HexInt32);
    e.add("FailureReason", "%%2313");
    // Drawn without regard to the name, so one name can turn up with either code.
    e.add("SubStatus", rng.chance(70) ? "0xc000006a" : "0xc0000064", Kind::HexInt32);
    // Ties the type to the workstation: true gives type 3 and a dash, false gives type 10 and a
    // name. The address comes from the outside range either way.
    const bool remote = rng.chance(60);
    e.add("LogonType", remote ? "3" : "10", Kind::UInt32);
    e.add("LogonProcessName", "NtLmSsp ");
    e.add("AuthenticationPackageName", "NTLM");
    e.add("WorkstationName", remote ? "-" : "KALI");
    e.add("TransmittedServices", "-");
    e.add("LmPackageName", "-");
    e.add("KeyLength", "0", Kind::UInt32);
    e.add("ProcessId", "0x0", Kind::Pointer);
    e.add("ProcessName", "-");
    e.add("IpAddress", clientIp(rng, true));
    e.add("IpPort", "0");
    e.message = "An account failed to log on.";
}

inline void logoff4634(Rng& rng, Event& e) {
    audit(rng, e, 4634, 12545, kAuditSuccess);
    const Account& who = rng.chance(50) ? kDwm : rng.pick(kPeople);
    e.add("TargetUserSid", who.sid, Kind::Sid);
    e.add("TargetUserName", who.name);
    e.add("TargetDomainName", who.domain);
    // Drawn here and not taken from an earlier logon4624 event, as no list of open sessions is
    // kept.
    e.add("TargetLogonId", logonId(rng), Kind::HexInt64);
    e.add("LogonType", rng.chance(50) ? "2" : "3", Kind::UInt32);
    e.message = "An account was logged off.";
}

inline void privileges4672(Rng& rng, Event& e) {
    audit(rng, e, 4672, 12548, kAuditSuccess);
    // Drawn once and used for both account and logon ID, so that kSystem keeps 0x3e7 and kAdmin
    // gets a drawn ID.
    const bool admin = rng.chance(25);
    addSubject(e, admin ? kAdmin : kSystem, admin ? logonId(rng) : "0x3e7");
    // A single item holds the whole list, six names separated by a line break and three tabs.
    // Splitting it by line leaves the tabs to be stripped.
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
    // Image and command line are kept as pairs so that they always match. The strings hold raw
    // ampersands, quotes, commas and non-ASCII letters; nothing here escapes them, so whatever
    // writes the event must.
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
    // The string_view makes this a comparison of text instead of pointers. The same test picks the
    // mandatory label below, so logon ID and label both follow the account.
    addSubject(e, who, std::string_view(who.sid) == kSystem.sid ? "0x3e7" : logonId(rng));
    // Windows process IDs are multiples of four, hence the factor: a draw of 300 gives 1200, which
    // is 4b0 in hex.
    e.add("NewProcessId", hex(rng.range(300, 20000) * 4), Kind::Pointer);
    e.add("NewProcessName", p.image);
    e.add("TokenElevationType", rng.pick({"%%1936", "%%1937", "%%1938"}));
    e.add("ProcessId", hex(rng.range(100, 8000) * 4), Kind::Pointer);
    e.add("CommandLine", p.command);
    e.add("TargetUserSid", "S-1-0-0", Kind::Sid);
    e.add("TargetUserName", "-");
    e.add("TargetDomainName", "-");
    e.add("TargetLogonId", "0x0", Kind::HexInt64);
    e.add("ParentProcessName", "C:\\Windows\\explorer.exe");
    e.add("MandatoryLabel",
          std::string_view(who.sid) == kSystem.sid ? "S-1-16-16384" : "S-1-16-8192", Kind::Sid);
    e.message = "A new process has been created.";
}

inline void explicit4648(Rng& rng, Event& e) {
    audit(rng, e, 4648, 12544, kAuditSuccess);
    addSubject(e, kAlice, logonId(rng));
    e.add("LogonGuid", "{00000000-0000-0000-0000-000000000000}", Kind::Guid);
    e.add("TargetUserName", kSvcBackup.name);
    e.add("TargetDomainName", kSvcBackup.domain);
    e.add("TargetLogonGuid", "{00000000-0000-0000-0000-000000000000}", Kind::Guid);
    e.add("TargetServerName", "fs01.corp.contoso.com");
    e.add("TargetInfo", "fs01.corp.contoso.com");
    e.add("ProcessId", "0x1f40", Kind::Pointer);
    e.add("ProcessName", "C:\\Windows\\System32\\runas.exe");
    e.add("IpAddress", "::1");
    e.add("IpPort", "0");
    e.message = "A logon was attempted using explicit credentials.";
}

inline void lockout4740(Rng& rng, Event& e) {
    audit(rng, e, 4740, 13824, kAuditSuccess);
    // The target items come before the subject in this event, and the SID item is called
    // TargetSid, not TargetUserSid as in the logon events.
    e.add("TargetUserName", kSean.name);
    e.add("TargetDomainName", "WS01");
    e.add("TargetSid", kSean.sid, Kind::Sid);
    addSubject(e, kSystem, "0x3e7");
    e.message = "A user account was locked out.";
}

inline void created4720(Rng& rng, Event& e) {
    audit(rng, e, 4720, 13824, kAuditSuccess);
    // The same name is among those logon4625 picks from, so the created account can also show up
    // in failed logons.
    e.add("TargetUserName", "Ünal.Yılmaz");
    e.add("TargetDomainName", "WS01");
    e.add("TargetSid", "S-1-5-21-1004336348-1177238915-682003330-1009", Kind::Sid);
    addSubject(e, kAdmin, logonId(rng));
    e.add("DisplayName", "Ünal Yılmaz (contractor, \"temp\")");
    e.message = "A user account was created.";
}

// The log-cleared event carries UserData instead of EventData: no insertion strings at all.
inline void cleared1102(Rng& rng, Event& e) {
    // Does not go through audit(), because provider, level, task and process ID all differ from
    // those of the audit events. The items are still added with add; userData and userDataNs name
    // the element that holds them.
    e.provider = "Microsoft-Windows-Eventlog";
    e.providerGuid = "{fc65ddd8-d6ef-4962-83d5-6e5cfe9ce148}";
    e.id = 1102;
    e.level = 4;
    e.task = 104;
    e.keywords = 0x4020000000000000ULL;
    e.pid = 1364;
    e.tid = static_cast<unsigned>(rng.range(1400, 9000));
    e.userData = "LogFileCleared";
    e.userDataNs = "http://manifests.microsoft.com/win/2004/08/windows/eventlog";
    e.add("SubjectUserSid", kAdmin.sid, Kind::Sid);
    e.add("SubjectUserName", "Administrator");
    e.add("SubjectDomainName", "WS01");
    e.add("SubjectLogonId", "0x4f2a1c", Kind::HexInt64);
    e.message = "The audit log was cleared.";
}

// Pairs a number with each event function. The numbers add up to 933, so they are not percentages.
// A new event function has to be listed here to become part of this log, and needs the same two
// parameters as the others.
inline LogSpec securityLog() {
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

}  // namespace ravelstone::demo
