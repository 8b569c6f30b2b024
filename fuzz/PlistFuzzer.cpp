#include "fuzz/PlistFuzzer.h"

#include <cmath>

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
        case CFObject::Kind::Date: {
            // A list may hold any date (a NaN, the distant past); the calendar takes
            // the ones it can.
            const double seconds = object.AbsoluteTime();
            if (std::isfinite(seconds) && std::fabs(seconds) < 1.0e13)
                (void)FWDate::FromUnixTime(int64_t(seconds) + 978307200, 0).SQLDateTime();
            break;
        }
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

// The same kinds and counts all the way down: a list written back reads back with
// every key and item it had (the text of a string may change its encoding).
bool SameShape(const CFObject& a, const CFObject& b)
{
    if (a.GetKind() != b.GetKind() || a.Count() != b.Count()) return false;
    if (a.GetKind() == CFObject::Kind::Array) {
        for (int i = 0; i < a.Count(); ++i)
            if (!SameShape(a.ItemAt(i), b.ItemAt(i))) return false;
    } else if (a.GetKind() == CFObject::Kind::Dictionary) {
        const auto left = a.Entries();
        const auto right = b.Entries();
        for (size_t i = 0; i < left.size(); ++i)
            if (!SameShape(left[i].second, right[i].second)) return false;
    }
    return true;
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
    // What we write back (preference files, other applications' files) we must read
    // back whole, in either form. Binary() writes every value as it is or nothing
    // (a text that is not UTF-8), so what it writes reads as the very same tree.
    const CFObject fromXml = CFObject::FromXML(xml);
    const CFObject fromBinary = CFObject::FromData(binary);
    if (!xml.isEmpty() && fromXml.IsNil()) __builtin_trap();
    if (!binary.isEmpty() && !SameShape(copy, fromBinary)) __builtin_trap();
    if (!binary.isEmpty() && fromBinary.XML() != xml) __builtin_trap();
    // Every value comes back as it was written: written again, each form gives the
    // same bytes.
    if (!binary.isEmpty() && fromBinary.Binary() != binary) __builtin_trap();
    if (!xml.isEmpty() && fromXml.XML() != xml) __builtin_trap();
    (void)fromXml.Equals(fromBinary);
}
