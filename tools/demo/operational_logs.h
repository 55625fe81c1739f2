/*
 * Fills in made-up events for two Windows channels, with one template function per event or small
 * family of related events. A template first calls its channel's shared filler, scheduler() or
 * defender(), which sets the System properties, then adds its payload fields and sets a message
 * that repeats values from them. Order matters: some templates read back what the filler or an
 * earlier add() stored, and the EVTX writer encodes payload values in the order of e.data. The
 * function that closes each half bundles the templates with their channel name.
 */
#pragma once

// Task Scheduler and Windows Defender operational channels (the space in the Defender
// channel's name stays in its file name).
// The channel reader shows RenderingInfo/Message, so every template renders its message as
// Windows does.

#include <string>

#include "accounts.h"
#include "event_writer.h"

namespace ravelstone::demo {

// ---- Task Scheduler ------------------------------------------------------------------------

inline const char* const kTasks[] = {
    "\\Microsoft\\Windows\\UpdateOrchestrator\\Schedule Scan",
    "\\Microsoft\\Windows\\Defrag\\ScheduledDefrag",
    "\\Contoso\\Nightly Backup, full",
    "\\Contoso\\Sauvegarde « été »",
    "\\ユーザー\\日次レポート",
};

// Sets the System properties that the Task Scheduler templates share and draws a new activityId,
// so it has to run before a template reads that id. The task number equals the event id: event 201
// gets task 201.
inline void scheduler(Rng& rng, Event& e, unsigned id, int level, int opcode) {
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

// One draw picks a stage of a task run, and step selects the id and the opcode together: 0 gives
// 100 with opcode 1, 1 gives 200 with 1, 2 gives 201 with 2, 3 gives 102 with 2. Reordering ids
// would break the branches below, which test step and not the id.
inline void taskRun(Rng& rng, Event& e) {
    const int step = rng.range(0, 3);
    static const unsigned ids[] = {100, 200, 201, 102};
    scheduler(rng, e, ids[step], 4, step == 0 || step == 1 ? 1 : 2);
    const std::string task = rng.pick(kTasks);
    // The payload's instance id is the activityId that scheduler() has just drawn, so the System
    // section, the payload and the message name the same run.
    const std::string instance = e.activityId;
    const std::string action = "C:\\Windows\\system32\\usoclient.exe";
    e.add("TaskName", task);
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
            // Only 201 carries a result. "0" is canonical decimal text, so the EVTX writer stores
            // it as a four-byte UInt32 and not as a string.
            e.add("ResultCode", "0", Kind::UInt32);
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
    // The value needs UInt32: 2147943645 is above 2147483647, the largest Int32, so appendTyped()
    // would turn it down as Int32 and it would be written as a string. The message repeats the
    // number as a literal; change both together.
    e.add("ResultCode", "2147943645", Kind::UInt32);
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

// Unlike the run events, this payload has no instance id, so the drawn activityId shows up in the
// System section alone.
inline void taskUpdated140(Rng& rng, Event& e) {
    scheduler(rng, e, 140, 4, 4);
    const std::string task = rng.pick(kTasks);
    e.add("TaskName", task);
    e.add("UserName", "CORP\\renée.dupont");
    e.message = "User \"CORP\\renée.dupont\"  updated Task Scheduler task \"" + task + "\"";
}

// Fills LogSpec by position, so the values must keep this order. The four templates yield seven
// event ids, as taskRun alone covers four. The templates leave e.channel alone; the channel name
// stands here.
inline LogSpec taskSchedulerLog() {
    return {"Microsoft-Windows-TaskScheduler/Operational",
            8,
            false,
            {{400, taskRun}, {10, taskFailed101}, {15, taskSkipped322}, {10, taskUpdated140}}};
}

// ---- Windows Defender ----------------------------------------------------------------------

inline void defender(Rng& rng, Event& e, unsigned id, int level) {
    // The two product fields are added here, ahead of the template's own, so a template that added
    // a field before calling this would change the payload order. Task, opcode and activityId are
    // left as they were.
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

// The draw comes before defender() because it decides the event id: 1001 for finished, 1000 for
// started. Both share one field list.
inline void scan1000(Rng& rng, Event& e) {
    const bool done = rng.chance(50);
    defender(rng, e, done ? 1001 : 1000, 4);
    const std::string scan = guid(rng, true);
    e.add("Scan ID", scan);
    e.add("Scan Type", "Antimalware");
    e.add("Scan Parameters", "Quick Scan");
    e.add("User", "NT AUTHORITY\\SYSTEM");
    // Starting from a std::string makes the + chain work, since a string literal and a char
    // pointer cannot be added.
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
    e.add("New Value",
          "HKLM\\SOFTWARE\\Microsoft\\Windows Defender\\Exclusions\\Paths\\C:\\Users\\田中太郎\\"
          "AppData\\Local\\Temp = 0x0");
    // The new value is read back from the field, so the add() above must come first and use this
    // exact name. The old value is empty in the text and has no field.
    e.message =
        "Microsoft Defender Antivirus Configuration has changed. If this is an "
        "unexpected event you should review the settings as this may be the result of "
        "malware.\r\n \tOld value: \r\n \tNew value: " +
        e.value("New Value");
}

// The draw picks id, level and wording together: 1117 at level 4 when action was taken, 1116 at
// level 3 when the threat was only detected.
inline void detection1116(Rng& rng, Event& e) {
    const bool acted = rng.chance(50);
    defender(rng, e, acted ? 1117 : 1116, acted ? 4 : 3);
    e.add("Threat Name", "Trojan:JS/Nemucod!ml");
    e.add("Severity Name", "Severe");
    // One string holds two locations parted by "; ": the archive, and the script inside it, named
    // after "->".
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
    defender(rng, e, 1150, 0);
    // Repeats the literal that defender() adds as Product Version, so the two agree only while
    // both are changed together.
    e.add("Platform version", "4.18.24020.7");
    e.message = "Endpoint Protection client is up and running in a healthy state.";
}

inline void rtpError3002(Rng& rng, Event& e) {
    defender(rng, e, 3002, 2);
    e.add("Feature Name", "On Access");
    e.add("Error Code", "0x80004005");
    // The message is one plain literal, so a new feature name or error code has to be edited in
    // the field and here.
    e.message =
        "Microsoft Defender Antivirus Real-Time Protection feature has encountered an "
        "error and failed.\r\n \tFeature: On Access\r\n \tError Code: 0x80004005";
}

// Six templates yield eight event ids, because scan1000 and detection1116 each cover two.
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
