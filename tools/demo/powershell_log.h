/*
 * Makes up events for the PowerShell operational channel. Each template calls powershell() for the
 * System properties, adds its payload fields if it has some, and sets the message. The templates
 * with a ContextInfo field take its text from psContext(), and powershellLog() ties the templates
 * to the channel. powershell() has to run first, as it also draws the pid that ipc53504() reports.
 */
#pragma once

// Microsoft-Windows-PowerShell/Operational: script block and pipeline logging.
// The channel reader shows RenderingInfo/Message, so every template renders its message as
// Windows does.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

inline void powershell(Rng& rng, Event& e, unsigned id, int level, int task, int opcode) {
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
    // Multiplying by four keeps the pid a multiple of four, as Windows process ids are: a draw of
    // 1203 gives 4812. The tid is derived from it, here 4824, so the pid must be set first.
    e.pid = static_cast<unsigned>(rng.range(300, 20000) * 4);
    e.tid = e.pid + 12;
}

inline void scriptBlock4104(Rng& rng, Event& e) {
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
    // One draw decides both level and text, so level 3 goes with the encoded command and level 5
    // with an entry of scripts.
    const bool suspicious = rng.chance(4);
    powershell(rng, e, 4104, suspicious ? 3 : 5, 2, 15);
    const std::string text =
        suspicious ? "IEX ([Text.Encoding]::Unicode.GetString([Convert]::FromBase64String("
                     "'SQBFAFgAIAAoAE4AZQB3AC0ATwBiAGoAZQBjAHQAIABOAGUAdAAuAFcAZQBiAEMAbABpAGUAbgB0"
                     "ACkA')))"
                   : rng.pick(scripts);
    // Drops the braces: 36 characters from index 1 leave the bare id. That form is not canonical
    // for Kind::Guid, which demands all 38 characters.
    const std::string id = guid(rng).substr(1, 36);
    // The path may be empty, but its field is still added, so the event keeps five fields and the
    // message then ends right after "Path: ".
    const std::string path = rng.chance(30) ? "C:\\Scripts\\Get-Inventory.ps1" : "";
    e.add("MessageNumber", "1", Kind::Int32);
    e.add("MessageTotal", "1", Kind::Int32);
    e.add("ScriptBlockText", text);
    e.add("ScriptBlockId", id);
    e.add("Path", path);
    e.message = "Creating Scriptblock text (1 of 1):\r\n" + text + "\r\n\r\nScriptBlock ID: " + id +
                "\r\nPath: " + path;
}

// The text ends in a line break, which the callers build on: the two breaks that pipeline4103()
// appends leave two blank lines before "User Data:".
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
    // The path value holds a comma and bare double quotes inside its own quotes, so neither
    // character marks where it ends.
    e.add("Payload", std::string("CommandInvocation(") + command + "): \"" + command +
                         "\"\r\nParameterBinding(" + command +
                         "): name=\"Path\"; value=\"C:\\Temp\\Q1, \"draft\".txt\"");
    e.message = e.value("Payload") + "\r\n\r\n\r\nContext:\r\n" + e.value("ContextInfo") +
                "\r\n\r\nUser Data:\r\n\r\n";
}

// Has no payload fields. One draw sets id, task, opcode and message together: 40962 with opcode 2,
// or 40961 with opcode 1.
inline void console40961(Rng& rng, Event& e) {
    const bool ready = rng.chance(50);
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
    // Reads both fields back, so they must be added first. UserData is in the payload, but the
    // text has no section for it, unlike 4103.
    e.message = e.value("Payload") + "\r\n\r\n\r\nContext:\r\n" + e.value("ContextInfo");
}

inline void ipc53504(Rng& rng, Event& e) {
    powershell(rng, e, 53504, 4, 111, 0);
    // The pid goes in as decimal text and again into the message, so both match the System
    // section.
    e.add("param1", std::to_string(e.pid));
    e.add("param2", "DefaultAppDomain");
    e.message = "Windows PowerShell has started an IPC listening thread on process: " +
                std::to_string(e.pid) + " in AppDomain: DefaultAppDomain.";
}

// Five templates yield six event ids, as console40961 covers two. The values fill LogSpec by
// position, so their order must stay.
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

}  // namespace ravelstone::demo
