#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "core/convert/CoreFoundationExtension.h"
#include "core/convert/UniversalExtension.h"
#include "platform/core/values/SystemLog.h"

// Property lists come from other applications' preference files and from tools'
// output. Damaged ones must give nil or some value, never a crash or an abort.
TEST(PlistBadInput, DamagedDocumentsNeverCrash)
{
    CFObject inner = CFObject::NewMutableArray();
    for (int i = 0; i < 5; ++i) inner.Append(CFObject::NewInteger(i * 1000 - 2000));
    inner.Append(CFObject::NewReal(2.5));
    inner.Append(CFObject::NewDate(12345));
    inner.Append(CFObject::NewData("xyz"));
    CFObject root = CFObject::NewMutableDictionary();
    root.Set("name", CFObject::NewString(QString::fromUtf8("Grüße")));
    root.Set("list", inner);
    CFObject nested = CFObject::NewMutableDictionary();
    nested.Set("k", inner);
    root.Set("nested", nested);
    root.Set("flag", CFObject::NewBoolean(true));
    const QByteArray forms[] = {root.Binary(), root.XML()};

    SystemLog::Capture quiet;
    QRandomGenerator rng(20261214);  // fixed: the same documents every run
    int parsed = 0;
    for (int iter = 0; iter < 20000; ++iter) {
        QByteArray doc = forms[iter % 2];
        const int flips = 1 + int(rng.bounded(6));
        for (int f = 0; f < flips; ++f)
            // Zero bytes often: they end counts, strings and offsets early.
            doc[int(rng.bounded(int(doc.size())))] = rng.bounded(4) == 0 ? '\0' : char(rng.bounded(256));
        if (iter % 5 == 0) doc.truncate(int(rng.bounded(int(doc.size()))));
        const CFObject o = CFObject::FromData(doc);
        if (o.IsNil()) continue;
        ++parsed;
        const Variant v = CoreFoundationExtension::ValueAsFWBRX(o);
        CoreFoundationExtension::ValueAsCFBRX(v).XML();
        CoreFoundationExtension::ToStringBRX(o, "", false, true);
        CoreFoundationExtension::ToBooleanBRX(o, "", false);
        UniversalExtension::StringValueBRX(v, true);
        o.Copy().Binary();
    }
    EXPECT_GT(parsed, 100);  // the damage left many documents readable, and they were all walked
}
