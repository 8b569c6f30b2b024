#pragma once

// The product's own hooks into loading and saving preferences.
namespace LocalPreferences {

// Registers the product's own defaults; this product has none.
void SetupLocalDefaults();
// First run: remembers the Applications folder as the Unsupported pane's folder.
void LoadLocalPreferences();
// Nothing of the product's own to save.
void SaveLocalPreferences();

}  // namespace LocalPreferences
