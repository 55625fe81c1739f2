#include "settings/credential_store.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>
#include <memory>

namespace ravelstone {

namespace {

// What a job left behind. Shared with the job's finished handler, which may outlive the wait.
struct JobOutcome {
    bool finished = false;
    int error_code = QKeychain::OtherError;
    QString secret;
};

template <typename JobT>
JobT* make_job(const QString& service, const QString& key) {
    auto* job = new JobT(service);
    job->setKey(key);
    // Never a plain-text file in place of the store: the key is kept there or nowhere.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    return job;
}

}  // namespace

CredentialStore::CredentialStore(QString service, QString key, std::chrono::milliseconds timeout)
    : service_(std::move(service)), key_(std::move(key)), timeout_(timeout) {}

bool CredentialStore::run(QKeychain::Job* job, int& error_code, QString* secret) const {
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    // The loop is the connection's context: a job that answers after the time-out reaches no
    // dead loop, and still deletes itself.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* done) {
        outcome->finished = true;
        outcome->error_code = done->error();
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(done)) {
            outcome->secret = reader->textData();
        }
        loop.quit();
    });
    QTimer::singleShot(timeout_, &loop, &QEventLoop::quit);
    job->start();
    // A backend may finish synchronously inside start(); then there is nothing to wait for.
    if (!outcome->finished) {
        // Keystrokes and clicks wait, so that a second Save cannot start while this one runs.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!outcome->finished) {
        return false;
    }
    error_code = outcome->error_code;
    if (secret != nullptr) {
        *secret = outcome->secret;
    }
    return true;
}

std::optional<QString> CredentialStore::read() const {
    CredentialRead found = lookup();
    if (found.outcome != CredentialRead::Outcome::Found) {
        return std::nullopt;
    }
    return std::move(found.secret);
}

CredentialRead CredentialStore::lookup() const {
    int error_code = QKeychain::OtherError;
    QString secret;
    CredentialRead result;
    if (!run(make_job<QKeychain::ReadPasswordJob>(service_, key_), error_code, &secret)) {
        return result;
    }
    if (error_code == QKeychain::EntryNotFound ||
        (error_code == QKeychain::NoError && secret.isEmpty())) {
        result.outcome = CredentialRead::Outcome::NoEntry;
    } else if (error_code == QKeychain::NoError) {
        result.outcome = CredentialRead::Outcome::Found;
        result.secret = std::move(secret);
    }
    return result;
}

bool CredentialStore::write(const QString& secret) const {
    auto* job = make_job<QKeychain::WritePasswordJob>(service_, key_);
    job->setTextData(secret);
    int error_code = QKeychain::OtherError;
    return run(job, error_code, nullptr) && error_code == QKeychain::NoError;
}

bool CredentialStore::remove() const {
    int error_code = QKeychain::OtherError;
    if (!run(make_job<QKeychain::DeletePasswordJob>(service_, key_), error_code, nullptr)) {
        return false;
    }
    return error_code == QKeychain::NoError || error_code == QKeychain::EntryNotFound;
}

}  // namespace ravelstone
