/*
 * Builds invented System events from several providers, so each function sets its own header; only
 * the service control events share one, through scm(). Where a value appears both in the data
 * items and in the message, it is drawn once and reused, or read back with value(), so the two
 * agree. Classic sources add unnamed strings, whose position is their only identity. The functions
 * need a fresh Event, and shutdown1074 also needs the host name to be set beforehand. systemLog()
 * lists them for the generator.
 */
#pragma once

// System: service control, power, event log, time, DNS, disk and Windows Update events.
// Each event's data items carry the names and order its provider gives them on Windows (none
// for classic sources such as disk and EventLog), so that the demo reads as collected logs do:
// the classic reader's message, the first insertion string, is often not the telling value.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// The qualifiers are the upper 16 bits of the full classic event ID, and the top two bits give the
// severity. For state7036, 16384 is 0x4000 and the full ID is 0x40001B7C, informational, passed
// with level 4. For failed7000, 49152 is 0xC000 and the full ID is 0xC0001B58, an error, passed
// with level 2. Qualifiers and level therefore have to be changed together.
inline void scm(Rng& rng, Event& e, unsigned id, int qualifiers, int level) {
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

// Display name and service (key) name.
struct Service {
    const char* display;
    const char* key;
};

inline constexpr Service kServices[] = {
    {"Windows Update", "wuauserv"},
    {"Background Intelligent Transfer Service", "BITS"},
    {"Windows Modules Installer", "TrustedInstaller"},
    {"Print Spooler", "Spooler"},
    {"Microsoft Defender Antivirus Network Inspection Service", "WdNisSvc"},
    {"Windows Error Reporting Service", "WerSvc"},
    {"Contoso Überwachungsdienst", "ContosoMon"},
    {"Software Protection", "sppsvc"},
};

inline void state7036(Rng& rng, Event& e) {
    scm(rng, e, 7036, 16384, 4);
    // Keeps only the pointer to the display name, which refers to a string literal and so stays
    // valid.
    const char* service = rng.pick(kServices).display;
    // Drawn once, so that param2 and the message name the same state.
    const bool running = rng.chance(50);
    e.add("param1", service);
    e.add("param2", running ? "running" : "stopped");
    e.message = std::string("The ") + service + " service entered the " +
                (running ? "running" : "stopped") + " state.";
}

inline void startType7040(Rng& rng, Event& e) {
    scm(rng, e, 7040, 16384, 4);
    // The change is made either by the system or by the administrator. The SID goes into the
    // header and is not repeated in the items or the message.
    e.userSid = rng.chance(50) ? kSystem.sid : kAdmin.sid;
    const Service& service = rng.pick(kServices);
    e.add("param1", service.display);
    e.add("param2", "demand start");
    e.add("param3", "auto start");
    // The key name is found only in the items, as the message uses the display name alone.
    e.add("param4", service.key);
    e.message = std::string("The start type of the ") + service.display +
                " service was changed from demand start to auto start.";
}

inline void failed7000(Rng& rng, Event& e) {
    scm(rng, e, 7000, 49152, 2);
    e.add("param1", "Contoso Update Service");
    // Stays an unresolved reference to system error 2, while the message below spells out that
    // error's text. If one changes, the other must follow.
    e.add("param2", "%%2");
    e.message =
        "The Contoso Update Service service failed to start due to the following error: \r\n"
        "The system cannot find the file specified.";
}

inline void crashed7031(Rng& rng, Event& e) {
    scm(rng, e, 7031, 49152, 2);
    // Kept as text because it is needed twice, as an item and inside the message.
    const std::string times = std::to_string(rng.range(1, 3));
    e.add("param1", "Print Spooler");
    e.add("param2", times, Kind::UInt32);
    e.add("param3", "60000", Kind::UInt32);
    // Does not appear in the message, which shows only the text in param5.
    e.add("param4", "1", Kind::UInt32);
    e.add("param5", "Restart the service");
    e.message = "The Print Spooler service terminated unexpectedly.  It has done this " + times +
                " time(s).  The following corrective action will be taken in 60000 "
                "milliseconds: Restart the service.";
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
    // Fixed, unlike in most of the functions here, and no process ID is set, so that field keeps
    // the value it came with.
    e.tid = 8;
    // Version 8 of the event: every item, most of them zero after a plain power loss.
    const bool bugcheck = rng.chance(30);
    // Decimal because the item is an unsigned integer, whereas the parameters are written in hex;
    // 159 is 0x9f.
    e.add("BugcheckCode", bugcheck ? "159" : "0", Kind::UInt32);
    e.add("BugcheckParameter1", bugcheck ? "0x3" : "0x0", Kind::HexInt64);
    e.add("BugcheckParameter2", bugcheck ? "0xffffc4860eb5a060" : "0x0", Kind::HexInt64);
    e.add("BugcheckParameter3", bugcheck ? "0xfffff8017a4a7850" : "0x0", Kind::HexInt64);
    e.add("BugcheckParameter4", bugcheck ? "0xffffc4860f3c98a0" : "0x0", Kind::HexInt64);
    e.add("SleepInProgress", "0", Kind::UInt32);
    e.add("PowerButtonTimestamp", "0", Kind::UInt64);
    e.add("BootAppStatus", "0", Kind::UInt32);
    e.add("Checkpoint", "0", Kind::UInt8);
    e.add("ConnectedStandbyInProgress", "false", Kind::Bool);
    e.add("SystemSleepTransitionsToOn", "0", Kind::UInt32);
    e.add("CsEntryScenarioInstanceId", "0", Kind::UInt8);
    e.add("BugcheckInfoFromEFI", bugcheck ? "true" : "false", Kind::Bool);
    e.add("CheckpointStatus", "0", Kind::UInt8);
    e.add("CsEntryScenarioInstanceIdV2", "0", Kind::UInt8);
    e.add("LongPowerButtonPressDetected", "false", Kind::Bool);
    e.message =
        "The system has rebooted without cleanly shutting down first. This error could be caused "
        "if the system stopped responding, crashed, or lost power unexpectedly.";
}

inline void eventlog6005(Rng& rng, Event& e) {
    e.provider = "EventLog";
    // Start and stop share one function, and the message below is chosen by the ID set here. The
    // draw ignores earlier events, so two starts can follow each other without a stop between
    // them.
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
    // The four empty strings push the uptime to fifth place, which is where a reader has to look
    // for it. An uptime of 7200 seconds gives four empty strings, then "7200", "60" and the time
    // zone text.
    for (int i = 0; i < 4; ++i) {
        e.addUnnamed("");
    }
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
    // Must come before param7, which derives the user's name from this SID so that header, item
    // and message name the same person.
    e.userSid = rng.chance(50) ? kAlice.sid : kSean.sid;
    e.pid = 1120;
    e.tid = static_cast<unsigned>(rng.range(1200, 9000));
    // A std::string is needed for the concatenations below, since two string literals or character
    // pointers cannot be joined with a plus sign.
    const std::string host(e.host);
    e.add("param1", "C:\\Windows\\system32\\winlogon.exe (" + host + ")");
    e.add("param2", host);
    e.add("param3", "Operating System: Upgrade (Planned)");
    e.add("param4", "0x80020003");
    e.add("param5", "restart");
    // Added although it is empty, so that the user name after it stays the seventh item.
    e.add("param6", "");
    e.add("param7", e.userSid == kAlice.sid ? "CORP\\alice" : "CORP\\sean.o'brien");
    e.message = "The process C:\\Windows\\system32\\winlogon.exe (" + host +
                ") has initiated the restart of computer " + host + " on behalf of user " +
                e.value("param7") + " for the following reason: Operating System: Upgrade.";
}

inline void time37(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-Time-Service";
    e.providerGuid = "{06edcfeb-0fd0-4e53-acca-a6f8bbf81bcb}";
    e.id = 37;
    e.keywords = 0x8000000000000000ULL;
    e.userSid = kLocalService.sid;
    e.pid = 1504;
    e.tid = static_cast<unsigned>(rng.range(1510, 9000));
    e.add("TimeSource", "time.windows.com,0x8 (ntp.m|0x8|0.0.0.0:123->20.101.57.9:123)");
    // Read back from the item, so the long peer string is written only once.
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
    e.add("QueryName", rng.pick({"telemetry.contoso.example", "fs01.corp.contoso.com",
                                 "wpad.corp.contoso.com"}));
    e.add("AddressLength", "128", Kind::UInt32);  // the Address bytes after it are left out
    // The name was picked inside the add call and is stored nowhere else, so the item has to exist
    // before the message is built.
    e.message = "Name resolution for the name " + e.value("QueryName") +
                " timed out after none "
                "of the configured DNS servers responded.";
}

// Covers two events of one source, and each branch sets ID, qualifiers and level as a group. In
// the second branch 32772 is 0x8004, so the full ID is 0x80040099: the severity bits say warning,
// in line with level 3.
inline void disk(Rng& rng, Event& e) {
    e.provider = "disk";
    e.keywords = kClassic;
    e.pid = 4;
    e.tid = static_cast<unsigned>(rng.range(100, 900));
    if (rng.chance(50)) {
        e.id = 7;
        e.qualifiers = 49156;  // 0xC004: the classic ID 0xC0040007 has its top bit set
        e.level = 2;
        e.addUnnamed("\\Device\\Harddisk1\\DR1");
        e.message = "The device, \\Device\\Harddisk1\\DR1, has a bad block.";
    } else {
        e.id = 153;
        e.qualifiers = 32772;
        e.level = 3;
        // Held as text so that the second insertion string and the message show the same block.
        const std::string block = hex(std::uint64_t(rng.range(0x1000, 0xffffff)));
        e.addUnnamed("\\Device\\Harddisk0\\DR0");
        e.addUnnamed(block);
        e.addUnnamed("0");
        e.addUnnamed("\\Device\\00000031");
        e.message = "The IO operation at logical block address " + block +
                    " for Disk 0 (PDO name: \\Device\\00000031) was retried.";
    }
}

inline void update19(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-WindowsUpdateClient";
    e.providerGuid = "{945a8954-c147-4acd-923f-40c45405a658}";
    e.id = rng.chance(85) ? 19 : 20;
    // Level and failure flag both derive from the ID drawn above, so changing the ID alone keeps
    // all three in step.
    e.level = e.id == 19 ? 4 : 2;
    e.task = 1;
    e.keywords = 0x8000000000004018ULL;
    e.userSid = kSystem.sid;
    e.pid = 4108;
    e.tid = static_cast<unsigned>(rng.range(4110, 9000));
    const bool failed = e.id == 20;
    if (failed) {
        // Goes in front of the title, so the first item is the error code for event 20 but the
        // title for event 19. The messages below look the title up by name and are not affected by
        // the shift.
        e.add("errorCode", "0x800f0922", Kind::HexInt32);
    }
    e.add("updateTitle", rng.pick({"2024-03 Cumulative Update for Windows 11 Version 23H2 for "
                                   "x64-based Systems (KB5035853)",
                                   "Security Intelligence Update for Microsoft Defender "
                                   "Antivirus - KB2267602 (Version 1.407.456.0)"}));
    e.add("updateGuid", guid(rng), Kind::Guid);
    e.add("updateRevisionNumber", std::to_string(rng.range(1, 200)), Kind::UInt32);
    e.add("serviceGuid", "{9482f4b4-e343-43b6-b170-9a65bc822c77}", Kind::Guid);
    if (failed) {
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

// The numbers add up to 551 and are not percentages. Service state changes have 350 of that, so
// they outnumber all the other entries together.
inline LogSpec systemLog() {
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

}  // namespace ravelstone::demo
