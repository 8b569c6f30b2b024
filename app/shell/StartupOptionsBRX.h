#pragma once

// The product's feature switches for start-up. This product turns every one on;
// tests turn single ones off to reach the other branches of the stages.
struct StartupOptionsBRX {
    bool FirstTimeSetupAllowed = true;
    bool HasOnlineHelp = true;
    bool UpdateCheckingAllowed = true;
    bool WebNoticeCheckingAllowed = true;
    bool CheckInventory = true;
    bool AllowSparkle = true;
};
