/*
 * Fills the events of the Application log. Each template takes the shared Rng and an Event whose
 * time is already set, writes the provider fields, adds the data items and composes the message,
 * and applicationLog() gathers the templates into a table. A value shown in both data and message
 * is held in a local, read back from the event or repeated as a literal, so the two must be
 * changed together. Classic sources have unnamed items, which makes the order of the add calls
 * part of the format. The Contoso templates share contoso() for the header fields and
 * contosoText() for the text.
 */
#pragma once

// Application: crash, installer and licensing events, and a line-of-business source
// (Contoso Backup) that carries the store's awkward texts.
// Each event's data items are those Windows writes for it, in its order: named where the
// provider's manifest names them (Application Error), unnamed insertion strings for classic
// sources (Application Hang, Windows Error Reporting, MsiInstaller).

#include <string>
#include <utility>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// One crashing program. Keeping the four strings in one row makes name, version, stamp and path
// agree within an event. The stamp is bare hex digits: appError1000 puts 0x before it in the
// message only.
struct Crash {
    const char* app;
    const char* version;
    const char* stamp;
    const char* path;
};

// Shared by appError1000 and wer1001, which pick separately, so a 1001 event need not report the
// program of a 1000 event near it.
inline constexpr Crash kCrashes[] = {
    {"OUTLOOK.EXE", "16.0.17328.20142", "65d3f1a2",
     "C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE"},
    {"Bücherwurm.exe", "2.4.1.0", "6402b7c4", "C:\\Program Files\\Bücherwurm\\Bücherwurm.exe"},
    {"日本語エディタ.exe", "1.8.0.312", "63f0a911",
     "C:\\Users\\田中太郎\\AppData\\Local\\Programs\\日本語エディタ\\日本語エディタ.exe"},
    {"chrome.exe", "122.0.6261.129", "65e6b8a3",
     "C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},
};

// A process start time as these events write it: a FILETIME in hex.
inline std::string startTime(const Event& e, Rng& rng) {
    // The start lies up to eight hours before e.time, so it can't fall after the event. The
    // constant is the number of 100 ns ticks between 1601, where a FILETIME starts, and 1970;
    // e.time therefore has to count such ticks from 1970.
    const std::uint64_t fileTime =
        std::uint64_t(e.time - Ticks(rng.below(8 * kTicksPerHour))) + 116444736000000000ULL;
    return hex(fileTime);
}

// Application Error as Windows 11 writes it: a manifest provider with named data.
inline void appError1000(Rng& rng, Event& e) {
    e.provider = "Application Error";
    e.providerGuid = "{a0e9b465-b939-57d7-b27d-95d8e925ff57}";
    e.id = 1000;
    e.level = 2;
    e.task = 100;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 4;
    const Crash& app = rng.pick(kCrashes);
    // The process that crashed, as opposed to e.pid, which logs the event. Windows process ids are
    // multiples of four, hence the factor: a draw of 300 gives 1200, or 4b0 in hex.
    const unsigned pid = static_cast<unsigned>(rng.range(300, 20000) * 4);
    const std::string offset = "000000000002f5b3";
    // Skipping the first character and taking 36 cuts the braces off and leaves the bare GUID.
    const std::string report = guid(rng).substr(1, 36);
    e.add("AppName", app.app);
    e.add("AppVersion", app.version);
    e.add("AppTimeStamp", app.stamp);
    e.add("ModuleName", "ntdll.dll");
    e.add("ModuleVersion", "10.0.22621.3155");
    e.add("ModuleTimeStamp", "9d1c2f6b");
    e.add("ExceptionCode", "c0000005");
    e.add("FaultingOffset", offset);
    // The message reads this item and the next back with e.value(), so both have to be added
    // before it is composed.
    e.add("ProcessId", hex(pid), Kind::HexInt32);
    e.add("ProcessCreationTime", startTime(e, rng), Kind::HexInt64);
    e.add("AppPath", app.path);
    e.add("ModulePath", "C:\\Windows\\SYSTEM32\\ntdll.dll");
    e.add("IntegratorReportId", report);
    e.add("PackageFullName", "");
    e.add("PackageRelativeAppId", "");
    e.message =
        std::string("Faulting application name: ") + app.app + ", version: " + app.version +
        ", time stamp: 0x" + app.stamp +
        "\r\nFaulting module name: ntdll.dll, version: 10.0.22621.3155, time stamp: "
        "0x9d1c2f6b\r\nException code: 0xc0000005\r\nFault offset: 0x" +
        offset + "\r\nFaulting process id: " + e.value("ProcessId") +
        "\r\nFaulting application start time: " + e.value("ProcessCreationTime") +
        "\r\nFaulting application path: " + app.path +
        "\r\nFaulting module path: C:\\Windows\\SYSTEM32\\ntdll.dll\r\nReport Id: " + report +
        "\r\nFaulting package full name: \r\nFaulting package-relative application ID: ";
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
    const std::string pid = hex(std::uint64_t(rng.range(300, 20000) * 4), false);
    // The start time as a FILETIME in 16 hex digits, as the hang report writes it.
    std::string start = hex(
        std::uint64_t(e.time - Ticks(rng.below(4 * kTicksPerHour))) + 116444736000000000ULL, false);
    // Left-pads to 16 digits. A present-day FILETIME has 15 significant hex digits and gets one
    // zero; a 64-bit value never has more than 16, so the subtraction can't wrap below zero.
    start.insert(0, 16 - start.size(), '0');
    const std::string report = guid(rng).substr(1, 36);
    const char* path = "C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE";
    e.addUnnamed("EXCEL.EXE");
    e.addUnnamed("16.0.17328.20142");
    e.addUnnamed(pid);
    e.addUnnamed(start);
    // This is item 4 counted from zero, and the message fetches it as e.data[4]. An item inserted
    // above it would put another value after Termination Time.
    e.addUnnamed(std::to_string(rng.range(5, 120)));
    e.addUnnamed(path);
    e.addUnnamed(report);
    e.addUnnamed("");
    e.addUnnamed("");
    e.addUnnamed("Cross-thread");
    e.message =
        "The program EXCEL.EXE version 16.0.17328.20142 stopped interacting with Windows "
        "and was closed. To see if more information about the problem is available, check the "
        "problem history in the Security and Maintenance control panel.\r\n Process ID: " +
        pid + "\r\n Start Time: " + start + "\r\n Termination Time: " + e.data[4].value +
        "\r\n Application Path: " + path + "\r\n Report Id: " + report +
        "\r\n Faulting package full name: \r\n Faulting package-relative application ID: "
        "\r\n Hang type: Cross-thread";
}

// Windows Error Reporting writes 23 insertion strings: the bucket, the problem signature
// (P1 to P10), where the report lies and its identifiers.
inline void wer1001(Rng& rng, Event& e) {
    e.provider = "Windows Error Reporting";
    e.id = 1001;
    e.qualifiers = 0;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 12;
    // Starting from 1000000000 keeps the bucket at ten digits, since the sum can't pass
    // 9999999999.
    const std::string bucket = std::to_string(1000000000ULL + rng.below(8999999999ULL));
    const Crash& app = rng.pick(kCrashes);
    const std::string report = guid(rng).substr(1, 36);
    const std::string hashed = hex(rng.next(), false) + hex(rng.next(), false);
    // The report folder is named after the program, up to 16 characters of the hash and the first
    // 8 of the report id. Hash and report id also go out in full as items below.
    const std::string archive = std::string(
                                    "\\\\?\\C:\\ProgramData\\Microsoft\\Windows\\WER\\"
                                    "ReportArchive\\AppCrash_") +
                                app.app + "_" + hashed.substr(0, 16) + "_" + report.substr(0, 8);
    // P1 to P10 in order, used twice: as items and as the numbered lines of the message. The last
    // two are empty but hold their places. The message loop runs to a fixed 10, so the array must
    // not get shorter.
    const char* const signature[] = {
        app.app,    app.version, app.stamp,          "ntdll.dll", "10.0.22621.3155",
        "9d1c2f6b", "c0000005",  "000000000002f5b3", "",          ""};
    e.addUnnamed(bucket);
    e.addUnnamed("4");
    e.addUnnamed("APPCRASH");
    e.addUnnamed("Not available");
    e.addUnnamed("0");
    for (const char* p : signature) {
        e.addUnnamed(p);
    }
    // Eight more strings after the five at the top and the ten of the signature bring the total to
    // 23.
    e.addUnnamed("");
    e.addUnnamed(archive);
    e.addUnnamed("");
    e.addUnnamed("0");
    e.addUnnamed(report);
    e.addUnnamed("268435456");
    e.addUnnamed(hashed);
    e.addUnnamed("");
    e.message = "Fault bucket " + bucket +
                ", type 4\r\nEvent Name: APPCRASH\r\nResponse: Not available\r\nCab Id: "
                "0\r\n\r\nProblem signature:";
    for (int i = 0; i < 10; ++i) {
        e.message += "\r\nP" + std::to_string(i + 1) + ": " + signature[i];
    }
    e.message += "\r\n\r\nAttached files:\r\n\r\nThese files may be available here:\r\n" + archive +
                 "\r\n\r\nAnalysis symbol: \r\nRechecking for solution: 0\r\nReport Id: " + report +
                 "\r\nReport Status: 268435456\r\nHashed bucket: " + hashed + "\r\nCab Guid: 0";
}

inline void msi11707(Rng& rng, Event& e) {
    e.provider = "MsiInstaller";
    e.qualifiers = 0;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 16;
    e.userSid = rng.pick({kAlice.sid, kAdmin.sid, kSystem.sid, kSean.sid});
    static const char* const products[] = {
        "Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38.33130",
        "Logiciel de présentation « Diapo » 3.2",
        "日本語入力 ツール 2.1",
        "Contoso Backup Agent, Version 4.2 (\"stable\")",
    };
    const char* product = rng.pick(products);
    // Both end in empty insertion strings; Windows writes the product code as binary data
    // after them, which is left out here.
    if (rng.chance(60)) {
        e.id = 11707;
        e.addUnnamed(std::string("Product: ") + product +
                     " -- Installation completed successfully.");
        for (int i = 0; i < 5; ++i) {
            e.addUnnamed("(NULL)");
        }
        e.addUnnamed("");
    } else {
        e.id = 1033;
        e.addUnnamed(product);
        e.addUnnamed("4.2.0.118");
        e.addUnnamed("1033");
        e.addUnnamed("0");
        e.addUnnamed("Contoso, Ltd.");
        e.addUnnamed("(NULL)");
        e.addUnnamed("");
        e.addUnnamed("");
    }
    // Relies on the branch above having set e.id and added the first item. For 11707 that item is
    // the whole message; for 1033 it is only the product name, and the other values are literals
    // that must match the items.
    e.message =
        e.id == 11707
            ? e.data.front().value
            : "Windows Installer installed the product. Product Name: " + e.data.front().value +
                  ". Product Version: 4.2.0.118. Product Language: 1033. "
                  "Manufacturer: Contoso, Ltd.. Installation success or error "
                  "status: 0.";
}

// Software Protection: the EventSourceName differs from the provider name.
inline void spp16384(Rng& rng, Event& e) {
    e.provider = "Microsoft-Windows-Security-SPP";
    e.providerGuid = "{E23B33B0-C8C9-472C-A5F9-F2BDFEA0F156}";
    e.sourceName = "Software Protection Platform Service";
    // Qualifiers are the upper 16 bits of a classic event identifier. They are independent of
    // e.id, although the number equals the first id below: 16394 keeps the same qualifiers.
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
    e.addUnnamed(
        "Application: Contoso.Reporting.exe\r\nCoreCLR Version: 8.0.224.6711\r\n.NET Version: "
        "8.0.2\r\nDescription: The process was terminated due to an unhandled exception.\r\n"
        "Exception Info: System.InvalidOperationException: Sequence contains no elements\r\n"
        "   at System.Linq.ThrowHelper.ThrowNoElementsException()\r\n"
        "   at Contoso.Reporting.Program.Main(String[] args)\r\n");
    e.message = e.data.front().value;
}

inline void contoso(Rng& rng, Event& e, unsigned id, int level) {
    // Common header of the Contoso events. Templates call it first and then contosoText(), which
    // supplies the message and the first item.
    e.provider = "Contoso Backup";
    e.id = id;
    e.level = level;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 24;
    // Splits ten values: 0 to 5 give the backup account, 6 and 7 the unresolved kSean, 8 and 9 no
    // user SID.
    const int who = rng.range(0, 9);
    e.userSid = who < 6 ? kSvcBackup.sid : who < 8 ? kSean.sid : "";
}

// Contoso's message file is a bare "%1": the rendered text is the first insertion string.
inline void contosoText(Event& e, std::string text) {
    // The copy has to come before the move: the other way round the message would be taken from a
    // string whose content is already gone.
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
    // A second insertion string. The message file uses only %1, so this item isn't rendered; the 2
    // in the message is part of the fixed text.
    e.addUnnamed("2");
}

inline void syncCompleted(Rng& rng, Event& e) {
    contoso(rng, e, 210, 4);
    contosoText(
        e,
        "Sync completed for folder 'Photos 📷 2024' — 日本語 file names, Grüße <12 items> & 0 "
        "errors");
}

inline void backupScanned(Rng& rng, Event& e) {
    contoso(rng, e, 200, 5);  // verbose tracing: the classic reader sees it as information
    contosoText(e, "Scanned " + std::to_string(rng.range(1000, 99999)) +
                       " files in 'C:\\Users\\田中太郎\\Documents'");
}

inline void backupAgentStarted(Rng& rng, Event& e) {
    contoso(rng, e, 1, 0);  // level 0 ("log always"): classic type 0
    contosoText(e, "Contoso Backup agent 4.2 started (build 2024.03, channel “stable”)");
}

inline void backupCatalog(Rng& rng, Event& e) {
    contoso(rng, e, 500, 1);
    contosoText(e, "Backup catalog is corrupt; all jobs are suspended until it is rebuilt.");
}

// A new template has to be entered in this table for the log to contain it. Helpers such as
// contoso() take other arguments and are called by the templates instead.
inline LogSpec applicationLog() {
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
