/*
 * Fills the events of four operational channels, each of which ends in a function that returns its
 * LogSpec with the template table. A channel has one shared function (sysmon, powershell,
 * scheduler, defender) that its templates call first: it sets the provider fields and, for Sysmon
 * and Defender, adds the leading data items. The template then adds its own items, if it has them,
 * and composes the message last, because messages often draw on items or fields that must exist by
 * then. Several templates let one drawn flag decide id and text together, so that these can't
 * contradict each other.
 */
#pragma once

// Sysmon, PowerShell, Task Scheduler and Defender operational channels. The channel reader
// shows RenderingInfo/Message, so every template here renders its message as Windows does.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// ---- Sysmon --------------------------------------------------------------------------------

// Sysmon renders its message as the header followed by one "Name: value" line per field.
inline void sysmonMessage(Event& e, const char* header) {
    // Walks the items present at the moment of the call, so templates call it last; an item added
    // afterwards would be missing from the message. Each line starts with its break, which leaves
    // none at the end: "Process Create:", then "RuleName: -" and so on. The two-name binding
    // compiles only while a data item has exactly two members.
    e.message = header;
    for (const auto& [name, value] : e.data) {
        e.message += "\r\n";
        e.message += name;
        e.message += ": ";
        e.message += value;
    }
}

inline void sysmon(Rng& rng, Event& e, unsigned id, int version) {
    e.provider = "Microsoft-Windows-Sysmon";
    e.providerGuid = "{5770385f-c22a-43e0-bf4c-06f5698ffbd9}";
    e.id = id;
    e.version = version;
    e.task = static_cast<int>(id);
    e.userSid = kSystem.sid;
    // The logging service itself, with one fixed id for the whole log; the ProcessId item below is
    // the observed process.
    e.pid = 3120;
    e.tid = static_cast<unsigned>(rng.range(3130, 9000));
    // These four items come first in the Sysmon templates, except in sysmon255, which clears them.
    // UtcTime is taken from e.time, so the event must have its time before the call.
    e.add("RuleName", "-");
    e.add("UtcTime", sysmonTime(e.time));
    e.add("ProcessGuid", guid(rng));
    e.add("ProcessId", std::to_string(rng.range(300, 20000) * 4));
}

// One program with a command line and user that fit it. Templates that need several of these
// fields hold a reference to one row, because separate picks could mix programs.
struct Image {
    const char* path;
    const char* command;
    const char* user;
};

// The rows double as text probes, with quotes, commas, an ampersand and non-ASCII names. The user
// here is the one in the data; e.userSid stays SYSTEM.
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
    e.add("Image", img.path);
    e.add("CommandLine", img.command);
    e.add("CurrentDirectory", "C:\\Windows\\system32\\");
    e.add("User", img.user);
    e.add("IntegrityLevel", rng.pick({"Medium", "High", "System"}));
    e.add("Hashes", "SHA256=" + hex(rng.next(), false) + hex(rng.next(), false));
    e.add("ParentProcessId", std::to_string(rng.range(300, 20000) * 4));
    e.add("ParentImage", "C:\\Windows\\explorer.exe");
    sysmonMessage(e, "Process Create:");
}

inline void sysmon3(Rng& rng, Event& e) {
    sysmon(rng, e, 3, 5);
    const Image& img = rng.pick(kImages);
    e.add("Image", img.path);
    e.add("User", img.user);
    e.add("Protocol", "tcp");
    e.add("Initiated", "true");
    e.add("SourceIp", "10.20.4.17");
    // 49152 to 65535 is the dynamic port range, from which Windows takes the source port of
    // outgoing connections.
    e.add("SourcePort", std::to_string(rng.range(49152, 65535)));
    e.add("DestinationIp", rng.pick({"13.107.21.200", "142.250.185.78", "10.20.1.5"}));
    e.add("DestinationHostname", rng.pick({"edge.microsoft.com", "-", "fs01.corp.contoso.com"}));
    e.add("DestinationPort", rng.pick({"443", "445", "80"}));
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
    e.add("CreationUtcTime", sysmonTime(e.time));
    e.add("User", img.user);
    sysmonMessage(e, "File created:");
}

inline void sysmon22(Rng& rng, Event& e) {
    sysmon(rng, e, 22, 5);
    // One draw decides status and results together: 0 goes with an answer, and 9003, the Windows
    // code for a DNS name that doesn't exist, goes with a dash.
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
    sysmon(rng, e, 13, 2);
    e.add("EventType", "SetValue");
    e.add("Image", "C:\\Program Files\\Contoso\\Backup\\cbackup.exe");
    e.add("TargetObject", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\Contoso");
    e.add("Details", "\"C:\\Program Files\\Contoso\\Backup\\cbackup.exe\" --tray");
    e.add("User", "NT AUTHORITY\\SYSTEM");
    sysmonMessage(e, "Registry value set:");
}

inline void sysmon255(Rng& rng, Event& e) {
    sysmon(rng, e, 255, 3);
    e.level = 2;
    // Removes the four items that sysmon() added, since this error report has its own three. It
    // must stay between that call and the add calls below; otherwise RuleName, ProcessGuid and
    // ProcessId would appear among the items and in the message.
    e.data.clear();
    e.add("UtcTime", sysmonTime(e.time));
    e.add("ID", "DriverCommunication");
    e.add("Description",
          "Failed to retrieve events - Last error: The I/O operation has been "
          "aborted because of either a thread exit or an application request.");
    sysmonMessage(e, "Error report:");
}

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

// ---- PowerShell ----------------------------------------------------------------------------

inline void powershell(Rng& rng, Event& e, unsigned id, int level, int task, int opcode) {
    // Header of the PowerShell events; it adds no data items. Task and opcode don't follow from
    // the id here, so the caller passes both.
    e.provider = "Microsoft-Windows-PowerShell";
    e.providerGuid = "{a0c1853b-5c40-4b15-8766-3cf1c58f985a}";
    e.id = id;
    e.version = 1;
    e.level = level;
    e.task = task;
    e.opcode = opcode;
    e.keywords = 0;
    e.activityId = guid(rng, true);
    e.userSid = rng.pick({kAlice.sid, kRenee.sid, kSystem.sid});
    e.pid = static_cast<unsigned>(rng.range(300, 20000) * 4);
    e.tid = e.pid + 12;
}

inline void scriptBlock4104(Rng& rng, Event& e) {
    // Texts that strain quoting and escaping: line breaks inside a script, both quote styles, $
    // variables, markup characters, non-ASCII letters and an emoji.
    static const char* const scripts[] = {
        "prompt",
        "Get-Process | Where-Object { $_.CPU -gt 100 } | Sort-Object CPU -Descending | "
        "Select-Object -First 5 Name, Id, CPU",
        "$files = Get-ChildItem -Path \"C:\\Users\\renée.dupont\\Documents\" -Filter '*.docx'\r\n"
        "foreach ($f in $files) {\r\n    if ($f.Length -gt 1MB -and $f.Name -notlike \"*draft*\") "
        "{ Write-Output \"Big: $($f.Name)\" }\r\n}",
        "Write-Host \"Grüße aus 東京 🚀 — build <$env:BUILD_ID> & done\"",
        "Invoke-WebRequest -Uri 'https://updates.contoso.example/agent?channel=stable&arch=x64' "
        "-OutFile \"$env:TEMP\\agent.msi\"",
    };
    // Decides level and text together: the flagged case is a warning (3) with the fixed encoded
    // command, the usual one is verbose (5) with a pick from scripts.
    const bool suspicious = rng.chance(4);
    powershell(rng, e, 4104, suspicious ? 3 : 5, 2, 15);
    const std::string text =
        suspicious ? "IEX ([Text.Encoding]::Unicode.GetString([Convert]::FromBase64String("
                     "'SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQAIABOAGUAdAAuAFcAZQBiAEMAbABpAGUAbgB0"
                     "ACkA')))"
                   : rng.pick(scripts);
    const std::string id = guid(rng).substr(1, 36);
    const std::string path = rng.chance(30) ? "C:\\Scripts\\Get-Inventory.ps1" : "";
    // Number and total are fixed at 1 because scripts are written in one piece here; the message
    // says "1 of 1" to match.
    e.add("MessageNumber", "1");
    e.add("MessageTotal", "1");
    e.add("ScriptBlockText", text);
    e.add("ScriptBlockId", id);
    e.add("Path", path);
    e.message = "Creating Scriptblock text (1 of 1):\r\n" + text + "\r\n\r\nScriptBlock ID: " + id +
                "\r\nPath: " + path;
}

// Context block shared by events 4103 and 4100. Only the command varies; the user line is fixed
// and doesn't follow e.userSid. The block ends with a line break, to which pipeline4103 adds more.
inline std::string psContext(const char* command) {
    return std::string(
               "        Severity = Informational\r\n        Host Name = ConsoleHost\r\n"
               "        Host Version = 5.1.22621.2506\r\n        Command Name = ") +
           command + "\r\n        Command Type = Cmdlet\r\n        User = CORP\\alice\r\n";
}

inline void pipeline4103(Rng& rng, Event& e) {
    powershell(rng, e, 4103, 4, 106, 20);
    const char* command = rng.pick({"Get-ChildItem", "Get-Service", "Set-Content"});
    e.add("ContextInfo", psContext(command));
    e.add("UserData", "");
    // The quotes around draft sit unescaped inside a quoted value, so the text has nested quotes.
    // For Get-Service the first line reads CommandInvocation(Get-Service): "Get-Service".
    e.add("Payload", std::string("CommandInvocation(") + command + "): \"" + command +
                         "\"\r\nParameterBinding(" + command +
                         "): name=\"Path\"; value=\"C:\\Temp\\Q1, \"draft\".txt\"");
    // The payload is the last item but comes first in the message, so both parts are read back by
    // name once they have been added.
    e.message = e.value("Payload") + "\r\n\r\n\r\nContext:\r\n" + e.value("ContextInfo") +
                "\r\n\r\nUser Data:\r\n\r\n";
}

inline void console40961(Rng& rng, Event& e) {
    const bool ready = rng.chance(50);
    // Event 40962 means ready and has opcode 2, 40961 means starting and has opcode 1; the task
    // number repeats the id. No data items are added, so the text stands only in the message.
    powershell(rng, e, ready ? 40962 : 40961, 4, ready ? 40962 : 40961, ready ? 2 : 1);
    e.message =
        ready ? "PowerShell console is ready for user input" : "PowerShell console is starting up";
}

inline void error4100(Rng& rng, Event& e) {
    powershell(rng, e, 4100, 3, 106, 19);
    e.add("ContextInfo", psContext("Get-ChildItem"));
    e.add("UserData", "");
    e.add("Payload",
          "Error Message = Cannot find path 'C:\\Temp\\missing' because it does not exist.\r\n"
          "Fully Qualified Error ID = "
          "PathNotFound,Microsoft.PowerShell.Commands.GetChildItemCommand");
    // Payload before context, as in pipeline4103, but without the closing User Data part.
    e.message = e.value("Payload") + "\r\n\r\n\r\nContext:\r\n" + e.value("ContextInfo");
}

inline void ipc53504(Rng& rng, Event& e) {
    powershell(rng, e, 53504, 4, 111, 0);
    // Reads the e.pid that powershell() has just drawn, so this must stay below that call.
    e.add("param1", std::to_string(e.pid));
    e.add("param2", "DefaultAppDomain");
    e.message = "Windows PowerShell has started an IPC listening thread on process: " +
                std::to_string(e.pid) + " in AppDomain: DefaultAppDomain.";
}

inline LogSpec powershellLog() {
    return {"Microsoft-Windows-PowerShell/Operational",
            10,
            false,
            {{500, scriptBlock4104},
             {200, pipeline4103},
             {80, console40961},
             {20, error4100},
             {40, ipc53504}}};
}

// ---- Task Scheduler ------------------------------------------------------------------------

inline const char* const kTasks[] = {
    "\\Microsoft\\Windows\\UpdateOrchestrator\\Schedule Scan",
    "\\Microsoft\\Windows\\Defrag\\ScheduledDefrag",
    "\\Contoso\\Nightly Backup, full",
    "\\Contoso\\Sauvegarde « été »",
    "\\ユーザー\\日次レポート",
};

inline void scheduler(Rng& rng, Event& e, unsigned id, int level, int opcode) {
    // Header of the Task Scheduler events. The task number is the event id, and the activity id
    // drawn here doubles as the instance id in taskRun and taskSkipped322.
    e.provider = "Microsoft-Windows-TaskScheduler";
    e.providerGuid = "{de7b24ea-73c8-4a09-985d-5bdadcfa9017}";
    e.id = id;
    e.level = level;
    e.task = static_cast<int>(id);
    e.opcode = opcode;
    e.activityId = guid(rng, true);
    e.userSid = kSystem.sid;
    e.pid = 1456;
    e.tid = static_cast<unsigned>(rng.range(1460, 9000));
}

inline void taskRun(Rng& rng, Event& e) {
    // Steps follow the life of a run: 0 is 100 (task started), 1 is 200 (action launched), 2 is
    // 201 (action completed) and 3 is 102 (task finished). Both ends of the range count, so it
    // must match the four ids. Steps 0 and 1 get opcode 1, the others 2. Each call draws its own
    // step, task and instance, so the four events of one instance aren't written as a set.
    const int step = rng.range(0, 3);
    static const unsigned ids[] = {100, 200, 201, 102};
    scheduler(rng, e, ids[step], 4, step == 0 || step == 1 ? 1 : 2);
    const std::string task = rng.pick(kTasks);
    const std::string instance = e.activityId;
    const std::string action = "C:\\Windows\\system32\\usoclient.exe";
    e.add("TaskName", task);
    // Start and finish events name the user and call the instance InstanceId; the action events
    // name the action and call it TaskInstanceId.
    if (step == 0 || step == 3) {
        e.add("UserContext", "NT AUTHORITY\\System");
        e.add("InstanceId", instance);
        e.message = std::string(step == 0 ? "Task Scheduler started \""
                                          : "Task Scheduler successfully finished \"") +
                    instance + "\" instance of the \"" + task +
                    "\" task for user \"NT AUTHORITY\\System\".";
    } else {
        e.add("ActionName", action);
        e.add("TaskInstanceId", instance);
        if (step == 1) {
            e.message = "Task Scheduler launched action \"" + action + "\" in instance \"" +
                        instance + "\" of task \"" + task + "\".";
        } else {
            // Among the four steps only 201 has a result code, added as its last item. The message
            // repeats the 0 as a literal.
            e.add("ResultCode", "0");
            e.message = "Task Scheduler successfully completed task \"" + task +
                        "\" , instance \"" + instance + "\" , action \"" + action +
                        "\" with return code 0.";
        }
    }
}

inline void taskFailed101(Rng& rng, Event& e) {
    scheduler(rng, e, 101, 2, 0);
    const std::string task = rng.pick(kTasks);
    e.add("TaskName", task);
    e.add("UserContext", "CORP\\svc_backup");
    e.add("ResultCode", "2147943645");
    e.message = "Task Scheduler failed to start \"" + task +
                "\" task for user \"CORP\\svc_backup\". Additional Data: Error Value: 2147943645.";
}

inline void taskSkipped322(Rng& rng, Event& e) {
    scheduler(rng, e, 322, 3, 0);
    const std::string task = rng.pick(kTasks);
    e.add("TaskName", task);
    e.add("InstanceId", e.activityId);
    e.message = "Task Scheduler did not launch task \"" + task + "\"  because instance \"" +
                e.activityId + "\" of the same task is already running.";
}

inline void taskUpdated140(Rng& rng, Event& e) {
    scheduler(rng, e, 140, 4, 4);
    const std::string task = rng.pick(kTasks);
    e.add("TaskName", task);
    // Names who changed the task, while e.userSid remains the SYSTEM account set by scheduler().
    e.add("UserName", "CORP\\renée.dupont");
    e.message = "User \"CORP\\renée.dupont\"  updated Task Scheduler task \"" + task + "\"";
}

inline LogSpec taskSchedulerLog() {
    return {"Microsoft-Windows-TaskScheduler/Operational",
            8,
            false,
            {{400, taskRun}, {10, taskFailed101}, {15, taskSkipped322}, {10, taskUpdated140}}};
}

// ---- Windows Defender (the space stays in the file name) -----------------------------------

inline void defender(Rng& rng, Event& e, unsigned id, int level) {
    // Header of the Defender events, with two leading items. Item names in this channel contain
    // spaces, and e.value() has to be given the same spelling.
    e.provider = "Microsoft-Windows-Windows Defender";
    e.providerGuid = "{11cd958a-c507-4ef3-b3f2-5fd9dfbd2c78}";
    e.id = id;
    e.level = level;
    e.userSid = kSystem.sid;
    e.pid = 4012;
    e.tid = static_cast<unsigned>(rng.range(4020, 9000));
    e.add("Product Name", "Microsoft Defender Antivirus");
    e.add("Product Version", "4.18.24020.7");
}

inline void scan1000(Rng& rng, Event& e) {
    // One draw selects both id and wording: 1001 with "finished", 1000 with "started". The scan id
    // is drawn per event, so a start and a finish don't form a pair.
    const bool done = rng.chance(50);
    defender(rng, e, done ? 1001 : 1000, 4);
    const std::string scan = guid(rng, true);
    e.add("Scan ID", scan);
    e.add("Scan Type", "Antimalware");
    e.add("Scan Parameters", "Quick Scan");
    e.add("User", "NT AUTHORITY\\SYSTEM");
    e.message = std::string("Microsoft Defender Antivirus scan has ") +
                (done ? "finished" : "started") + ".\r\n \tScan ID: " + scan +
                "\r\n \tScan Type: Antimalware\r\n \tScan Parameters: Quick Scan\r\n \tUser: NT "
                "AUTHORITY\\SYSTEM";
}

inline void signature2000(Rng& rng, Event& e) {
    defender(rng, e, 2000, 4);
    const std::string version = "1.407." + std::to_string(rng.range(100, 999)) + ".0";
    e.add("Current Signature Version", version);
    e.message =
        "Microsoft Defender Antivirus security intelligence version updated.\r\n "
        "\tCurrent security intelligence Version: " +
        version + "\r\n \tSecurity intelligence Type: AntiVirus";
}

inline void config5007(Rng& rng, Event& e) {
    defender(rng, e, 5007, 4);
    // Only the new value is added as an item; the message leaves the old value blank.
    e.add("New Value",
          "HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths\\C:\\Users\\田中太郎\\"
          "AppData\\Local\\Temp = 0x0");
    e.message =
        "Microsoft Defender Antivirus Configuration has changed. If this is an "
        "unexpected event you should review the settings as this may be the result of "
        "malware.\r\n \tOld value: \r\n \tNew value: " +
        e.value("New Value");
}

inline void detection1116(Rng& rng, Event& e) {
    // When acted is true the id is 1117 at level 4, otherwise 1116 at level 3, and the message
    // wording follows the same flag.
    const bool acted = rng.chance(50);
    defender(rng, e, acted ? 1117 : 1116, acted ? 4 : 3);
    e.add("Threat Name", "Trojan:JS/Nemucod!ml");
    e.add("Severity Name", "Severe");
    // Two resources joined by a semicolon: the zip container, and the file inside it, named after
    // the "->". The apostrophe, spaces and umlaut are part of the test text.
    e.add("Path",
          "containerfile:_C:\\Users\\sean.o'brien\\Downloads\\Rechnung März.zip; "
          "file:_C:\\Users\\sean.o'brien\\Downloads\\Rechnung März.zip->rechnung.js");
    e.message = std::string("Microsoft Defender Antivirus has ") +
                (acted ? "taken action to protect this machine from" : "detected") +
                " malware or other potentially unwanted software.\r\n \tName: "
                "Trojan:JS/Nemucod!ml\r\n \tSeverity: Severe\r\n \tPath: " +
                e.value("Path");
}

inline void health1150(Rng& rng, Event& e) {
    // Level 0 here, where the other informational events of this channel pass 4.
    defender(rng, e, 1150, 0);
    e.add("Platform version", "4.18.24020.7");
    e.message = "Endpoint Protection client is up and running in a healthy state.";
}

inline void rtpError3002(Rng& rng, Event& e) {
    defender(rng, e, 3002, 2);
    e.add("Feature Name", "On Access");
    e.add("Error Code", "0x80004005");
    e.message =
        "Microsoft Defender Antivirus Real-Time Protection feature has encountered an "
        "error and failed.\r\n \tFeature: On Access\r\n \tError Code: 0x80004005";
}

// defender() isn't listed, since its extra arguments don't fit the template signature; the
// templates in the table call it.
inline LogSpec defenderLog() {
    return {"Microsoft-Windows-Windows Defender/Operational",
            5,
            false,
            {{80, scan1000},
             {60, signature2000},
             {15, config5007},
             {8, detection1116},
             {30, health1150},
             {4, rtpError3002}}};
}

}  // namespace ravelstone::demo
