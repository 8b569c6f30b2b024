#include "fuzz/PlistFuzzer.h"

#include "platform/core/values/FWDate.h"

namespace {

// Every read copies the item read, so a walk of a large tree costs more than the
// tree: past this many items the rest is left unread, to keep the runs fast.
constexpr int kMostItemsWalked = 5000;

void Walk(const CFObject& object, int depth, int& budget)
{
    if (depth > CFObject::MaxDepth + 1) __builtin_trap();  // the readers promise this bound
    if (--budget < 0) return;
    switch (object.GetKind()) {
        case CFObject::Kind::Array: {
            const int count = object.Count();
            for (int i = 0; i < count; ++i) Walk(object.ItemAt(i), depth + 1, budget);
            break;
        }
        case CFObject::Kind::Dictionary:
            for (const auto& [key, value] : object.Entries()) {
                (void)object.HasKey(key);
                Walk(value, depth + 1, budget);
            }
            break;
        case CFObject::Kind::Date:
            (void)FWDate::FromUnixTime(int64_t(object.AbsoluteTime()) + 978307200, 0).SQLDateTime();
            break;
        default:
            (void)object.StringValue();
            (void)object.Int64Value();
            (void)object.IntegerValue();
            (void)object.DoubleValue();
            (void)object.DataValue();
            (void)object.BooleanValue();
            break;
    }
}

}  // namespace

void ExerciseParsedPlist(const CFObject& root)
{
    if (root.IsNil()) return;
    int budget = kMostItemsWalked;
    Walk(root, 0, budget);
    if (budget < 0) return;  // large trees: the round trip below is for small ones
    const CFObject copy = root.Copy();
    const QByteArray xml = copy.XML();
    const QByteArray binary = copy.Binary();
    // What we write as XML (preference files) we must read back. libplist's binary
    // writer turns a string that is not UTF-8 into one with NULs, which our reader
    // refuses: that form is read, not required.
    const CFObject fromXml = CFObject::FromXML(xml);
    const CFObject fromBinary = CFObject::FromData(binary);
    if (!xml.isEmpty() && fromXml.IsNil()) __builtin_trap();
    (void)fromXml.Equals(fromBinary);
}
