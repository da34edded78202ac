#pragma once

// The stand-in service started in-process, with the client's configuration pointed at it, and a
// private home with real preferences for the clients' request hook.
#include "config/app_config.h"
#include "core/async.h"
#include "data/prefs/preferences.h"
#include "demo_service.h"
#include "test_env.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

class DemoEnv
{
public:
    // Started before the private home exists: the stand-in finds its media under the real one
    // unless ZYN_DEMO_MEDIA_DIR (scripts/test.sh) names it.
    QString start()
    {
        zyn::demo::Options o;
        o.certDir = m_dir.filePath(QStringLiteral("certs")).toStdString();
        service = std::make_unique<zyn::demo::DemoService>(o);
        std::string error;
        if (!service->start(&error))
            return QString::fromStdString(error);
        const QString file = m_dir.filePath(QStringLiteral("client.json"));
        if (!service->writeClientConfig(file.toStdString(), &error))
            return QString::fromStdString(error);
        QString configError;
        const auto loaded = zyn::AppConfig::load(file, QProcessEnvironment(), &configError);
        if (!loaded)
            return configError;
        config = *loaded;
        home = std::make_unique<TempHome>();
        QString prefsError;
        preferences = zyn::waitFor(zyn::Preferences::open(preferencesOptions(), &prefsError));
        return preferences ? QString() : prefsError;
    }

    // Where the private home keeps the preference store and the credential key.
    [[nodiscard]] zyn::Preferences::Options preferencesOptions() const
    {
        return {.storeFile = home->filePath(QStringLiteral("config/preferences.json")),
            .keyFile = home->filePath(QStringLiteral("root/credentials.key")),
            .useKeyring = false};
    }

    // The requests that reached one component, in arrival order.
    std::vector<zyn::demo::RecordedRequest> requestsTo(const std::string &role) const
    {
        std::vector<zyn::demo::RecordedRequest> out;
        for (auto &r : service->requests())
            if (r.host == role)
                out.push_back(r);
        return out;
    }

    std::unique_ptr<zyn::demo::DemoService> service;
    std::unique_ptr<TempHome> home;
    std::unique_ptr<zyn::Preferences> preferences;
    zyn::AppConfig config;

private:
    QTemporaryDir m_dir;
};

// A fault of the stand-in's service host (the content and account APIs) for requests whose path
// starts with `path`: answered with `status` after `delayMs`, `times` times.
inline zyn::demo::FaultRule serviceFault(const std::string &path, int status, int delayMs, int times)
{
    zyn::demo::FaultRule rule;
    rule.pathPrefix = path;
    rule.host = zyn::demo::roleName(zyn::demo::Role::Service);
    rule.status = status;
    rule.delayMs = delayMs;
    rule.times = times;
    return rule;
}
