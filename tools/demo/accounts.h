#pragma once

// The people and service accounts that appear in the demo store. Listed accounts go to
// accounts.txt so that their SIDs resolve; the others stay unresolved on purpose (a deleted
// domain user, a per-session virtual account).

#include <string>

#include "event_writer.h"

namespace ravelstone::demo {

struct Account {
    const char* sid;
    const char* name;
    const char* domain;
    bool listed;  // written to accounts.txt (well-known SIDs resolve without it)
};

inline constexpr const char* kComputer = "WS01.corp.contoso.com";

inline constexpr Account kSystem{"S-1-5-18", "SYSTEM", "NT AUTHORITY", false};
inline constexpr Account kLocalService{"S-1-5-19", "LOCAL SERVICE", "NT AUTHORITY", false};
inline constexpr Account kNetworkService{"S-1-5-20", "NETWORK SERVICE", "NT AUTHORITY", false};
inline constexpr Account kAlice{"S-1-5-21-3623811015-3361044348-30300820-1013", "alice", "CORP",
                                true};
inline constexpr Account kRenee{"S-1-5-21-3623811015-3361044348-30300820-1014", "renée.dupont",
                                "CORP", true};
inline constexpr Account kTanaka{"S-1-5-21-3623811015-3361044348-30300820-1015", "田中太郎", "CORP",
                                 true};
inline constexpr Account kSvcBackup{"S-1-5-21-3623811015-3361044348-30300820-1120", "svc_backup",
                                    "CORP", true};
inline constexpr Account kAdmin{"S-1-5-21-1004336348-1177238915-682003330-500", "Administrator",
                                "WS01", true};
inline constexpr Account kSean{"S-1-5-21-3623811015-3361044348-30300820-1107", "sean.o'brien",
                               "CORP", false};
inline constexpr Account kDwm{"S-1-5-90-0-1", "DWM-1", "Window Manager", false};

inline constexpr Account kPeople[] = {kAlice, kAlice, kRenee, kTanaka, kAdmin, kSean};

inline std::string qualified(const Account& a) {
    return std::string(a.domain) + "\\" + a.name;
}

inline std::string accountsFile() {
    std::string s =
        "# Account names of the user SIDs in this log store: SID<TAB>account name.\n"
        "# Written by ravelstone-demo-logs; SIDs missing here stay unresolved.\n\n";
    for (const Account& a : {kAlice, kRenee, kTanaka, kSvcBackup, kAdmin}) {
        s += std::string(a.sid) + "\t" + a.name + "\n";
    }
    return s;
}

inline std::string logonId(Rng& rng) {
    return hex(0x10000 + rng.below(0xfffe0000ULL));
}

}  // namespace ravelstone::demo
