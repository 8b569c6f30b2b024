#pragma once
#include <QByteArray>

#include <sys/types.h>

// The extra rules opsrunner keeps when it runs with administrator rights: the
// command file must really come from the user who asked for the rights, and only
// the erase tools may run.
namespace RootGuard {

// True when opsrunner runs as root.
bool RunningAsRoot();

// The user on whose behalf we run: PKEXEC_UID when the privileged start set it,
// else our real user id.
uid_t InvokingUser();

// An opened command file is acceptable when it is a regular file owned by the
// invoking user or by root that others cannot write.
bool CommandFileAcceptable(int fd, uid_t invokingUser);

}  // namespace RootGuard
