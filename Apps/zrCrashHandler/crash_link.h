#pragma once

#include "crash_link_record.h"

#include <memory>
#include <string>
#include <string_view>

// The names of the link objects for the link name N.
std::string notifySemaphoreName(std::string_view linkName);   // "N-CrashNotify"
std::string handledSemaphoreName(std::string_view linkName);  // "N-CrashHandled"

// Whether link objects can be named after this link name: on Windows any
// name; on Linux a name that is not empty and holds no "/", since the objects
// are "/N" and the like. A name that cannot be used leads to the manual-start
// message.
enum class zrLinkNameRules { Windows, Posix };
zrLinkNameRules nativeLinkNameRules();
bool isUsableLinkName(std::string_view linkName, zrLinkNameRules rules);

// The handler's side of the link as the link path uses it.
class zrCrashLinkPort {
public:
    virtual ~zrCrashLinkPort() = default;
    // Opens the client's section and maps its record; null, after a message on
    // standard error, when it cannot.
    virtual zrCrashLinkRecord* mapRecord() = 0;
    // Returns when the client process ends or the notify semaphore is released.
    virtual void waitForClient() = 0;
    // Why a record that says its client crashed must not be reported on, or
    // empty when it may: a record that names the handler itself, or a
    // process other than the one its handle refers to, is refused.
    virtual std::string refusal(const zrCrashLinkRecord& record) = 0;
    virtual void releaseHandled() = 0;
};

// The link objects: the notify and handled semaphores, the section and its
// mapped record, closed in the destructor in the platform's order.
class zrCrashLink final : public zrCrashLinkPort {
public:
    // Opens or creates both semaphores, notify first; throws qmOSException.
    explicit zrCrashLink(const std::string& linkName);
    ~zrCrashLink() override;
    zrCrashLink(const zrCrashLink&) = delete;
    zrCrashLink& operator=(const zrCrashLink&) = delete;

    // zrCrashLinkPort:
    zrCrashLinkRecord* mapRecord() override;
    void waitForClient() override;
    std::string refusal(const zrCrashLinkRecord& record) override;
    void releaseHandled() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
