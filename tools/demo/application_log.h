#pragma once

// Application: crash, installer and licensing events, and a line-of-business source
// (Contoso Backup) that carries the store's awkward texts.
// The classic reader shows the first insertion string as the message, so these templates lead
// their event data with the most telling value.

#include <string>
#include <utility>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

inline void appError1000(Rng& rng, Event& e) {
    e.provider = "Application Error";
    e.id = 1000;
    e.qualifiers = 0;
    e.level = 2;
    e.task = 100;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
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
    e.userSid = rng.pick({kAlice.sid, kAdmin.sid, kSystem.sid, kSean.sid});
    static const char* const products[] = {
        "Microsoft Visual C++ 2022 X64 Minimum Runtime - 14.38.33130",
        "Logiciel de présentation « Diapo » 3.2",
        "日本語入力 ツール 2.1",
        "Contoso Backup Agent, Version 4.2 (\"stable\")",
    };
    const char* product = rng.pick(products);
    if (rng.chance(60)) {
        e.id = 11707;
        e.addUnnamed(std::string("Product: ") + product +
                     " -- Installation completed successfully.");
    } else {
        e.id = 1033;
        e.addUnnamed(product);
        e.addUnnamed("4.2.0.118");
        e.addUnnamed("1033");
        e.addUnnamed("0");
        e.addUnnamed("Contoso, Ltd.");
    }
    e.addUnnamed("(NULL)");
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
    e.provider = "Contoso Backup";
    e.id = id;
    e.level = level;
    e.keywords = kClassic;
    e.pid = static_cast<unsigned>(rng.range(1000, 9000));
    e.tid = e.pid + 24;
    const int who = rng.range(0, 9);
    e.userSid = who < 6 ? kSvcBackup.sid : who < 8 ? kSean.sid : "";
}

// Contoso's message file is a bare "%1": the rendered text is the first insertion string.
inline void contosoText(Event& e, std::string text) {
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
