#pragma once
#include <cstdint>
#include <memory>

class PictureBRX;

// The GUI side of the removal rules: the mini icons of the rule types and the
// system clipboard. Main thread.
namespace RemovalRulesGui {

// RemovalRules::InstallHooks with the icon look-up below, and the clipboard.
void InstallHooks();

// The 16-pixel mini icon of a rule type (1x and 2x pictures of the bundle's
// resources, read once and kept); nullptr for other types or missing files.
std::shared_ptr<PictureBRX> Get16pxIcon(int32_t ruleType);

}  // namespace RemovalRulesGui
