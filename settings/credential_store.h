#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace QKeychain {
class Job;
}

namespace ravelstone {

// What a read of the entry found out.
struct CredentialRead {
    enum class Outcome {
        Found,     // the entry holds a non-empty secret
        NoEntry,   // the store answered: no entry, or an empty secret
        NoAnswer,  // the store failed or did not answer in time: it may hold anything
    };
    Outcome outcome = Outcome::NoAnswer;
    QString secret;  // with Found only
};

// One entry of the user's credential store (Credential Manager on Windows, the Secret Service
// elsewhere), holding one secret. Every call waits for the store on a local event loop, user
// input excluded, for at most `timeout`; a store that cannot be reached or does not answer in
// time behaves as one without the entry, except to lookup().
class CredentialStore final {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    // On Windows the entry is named by `key` alone, so the key must be unique to this program.
    CredentialStore(QString service, QString key,
                    std::chrono::milliseconds timeout = kDefaultTimeout);

    // The secret, or nothing when there is no entry, it is empty, or the store failed.
    std::optional<QString> read() const;
    // The secret, telling a store that answered "none" from one that did not answer.
    CredentialRead lookup() const;
    // True when the store confirmed the write.
    bool write(const QString& secret) const;
    // True when no entry remains (also when there was none).
    bool remove() const;

private:
    // Starts `job` (which deletes itself once finished) and waits for it; true when it finished
    // in time, with `error_code` set to its QKeychain::Error and `secret` to what it read.
    bool run(QKeychain::Job* job, int& error_code, QString* secret) const;

    QString service_;
    QString key_;
    std::chrono::milliseconds timeout_;
};

}  // namespace ravelstone
