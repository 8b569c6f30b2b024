#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Finding the user's name and e-mail address without asking: the contacts
// database in the user's Library, two system services' preferences, the account
// record of the operating system. Nothing is shown, written or logged.
namespace GlobalMethods {

QString GetUserNameWithoutApproval();
QString GetUserEMailWithoutApproval();
// Exactly two texts: the name, then the e-mail address.
QStringList GetUserInfo();

// The operating system's name for the current user (the full name of the account
// record when it has one, else the login name). Tests replace the source; pass
// nullptr to restore it.
QString SystemUserName();
void SetSystemUserNameSource(std::function<QString()> source);

}  // namespace GlobalMethods
