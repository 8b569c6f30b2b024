#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

// The update framework's updater, as the update check drives it. No such
// framework exists on this system and nothing here may download and install
// code, so the program never has one: start-up takes the branch for a framework
// that could not be found and the own checker serves. The interface lets the
// delegate side (SparkleBRX) be built and tested against a fake.
class UpdateFrameworkBRX {
public:
    virtual ~UpdateFrameworkBRX() = default;

    virtual bool updateInProgress() const = 0;
    // The framework's interactive check and its background check. Either may
    // throw UpdateFrameworkException.
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void setUpdateCheckInterval(double seconds) = 0;
    virtual void setFeedURL(const QString& url) = 0;
};

// What the framework throws (the kit's Cocoa exception).
class UpdateFrameworkException : public std::runtime_error {
public:
    explicit UpdateFrameworkException(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

namespace UpdateFrameworkLoader {

// Loads the framework: the updater, or null when there is none. Without a test
// factory there never is one.
using Factory = std::function<std::unique_ptr<UpdateFrameworkBRX>()>;
std::unique_ptr<UpdateFrameworkBRX> LoadFramework();
// Tests only. Returns the previous factory.
Factory SetFactoryForTesting(Factory factory);

}  // namespace UpdateFrameworkLoader
