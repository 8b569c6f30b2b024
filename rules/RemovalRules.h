#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class PictureBRX;

// Puts the removal rules behind the found items: TRFoundItem::Execute, the row titles
// of cleaning operations and the helper-script look-up reach the rule classes
// through RemovalRuleHooks once this has run (at start-up, before any scan).
namespace RemovalRules {

// Installs the rule classes' executors and look-ups. icon is the mini-icon look-up
// of the GUI side (RemovalRulesGui); without one, found items of the rules have no
// picture.
void InstallHooks(std::function<std::shared_ptr<PictureBRX>(int32_t ruleType)> icon = {});

}  // namespace RemovalRules
