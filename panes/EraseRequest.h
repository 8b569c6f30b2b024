#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "scan/TRFoundItem.h"

class ThreadUniversalOperation;

// The erase that the Uninstall and Leftovers panes build from their checked items:
// one helper command per item whose file still exists, by the erasure mode in force
// at this moment, and whether the erase needs administrator rights.
namespace EraseRequest {

struct Plan {
    std::shared_ptr<ThreadUniversalOperation> worker;
    bool asAdmin = false;
    // Why: the display names of the items we cannot change, and the Option key.
    QStringList lockedItems;
    bool optionKey = false;
};

// The worker for the items, in their order, not yet started; asAdmin is set when an
// item, or the folder it lies in, is not writable by us (removing an entry changes
// its folder), or when the Option key is down once the commands are made.
Plan Build(const std::vector<TRFoundItemPtr>& items);

// Whether removing the item needs rights we do not have.
bool NeedsAdministrator(const FolderItem& file);

// Obtains the rights when the plan needs them. True to go on: the rights are held,
// or none were needed. A cancel says nothing; any other failure shows one message
// that names what needed the rights and why they could not be had.
bool Authorize(const Plan& plan);

// That message: "Failed to authorize this action!", a blank line, what needed the
// rights and why they were not had, a blank line and "Error Code: " with the status.
QString AuthorizationFailureText(const Plan& plan, int32_t status);

}  // namespace EraseRequest
