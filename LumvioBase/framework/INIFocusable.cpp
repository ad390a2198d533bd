/*
 * Serves a record's fields from named entries of a profile section, with two layers of maps in
 * front of the profile. A getter asks the pending map first, then the cache, and only then
 * ReadFieldText, which finds the entry's name and default through the record's relation. A setter
 * writes straight through when IsSavable allows it and otherwise parks the value as pending;
 * SaveFocusable later replays the parked values through the same setters. Strings, ints, bools,
 * dates and doubles have a pair of maps each, so setting a value as one type does not replace what
 * is cached for another.
 */
#include "framework/INIFocusable.h"

#include "database/GlobalRelationsCtrl.h"
#include "database/Item.h"
#include "database/RGDBTemplate.h"
#include "database/Relation.h"
#include "platform/ProfileStore.h"
#include "utilities/LumtekDateTime.h"

#include <locale.h>
#include <stdlib.h>
#include <utility>

namespace {
Relation* RelationOf(int relation)
{
    GlobalRelationsCtrl* relations = GlobalRelationsCtrl::GetGlobalRelationsCtrl();
    return relations ? relations->GetRelation(relation) : nullptr;
}

// "%f" and its reading in the C locale, whatever the user's locale says.
double ParseDouble(const QString& text)
{
    // Made once and kept for the whole run, so that parsing does not build a locale per call. With
    // it "1.5" gives 1.5 even where the user's locale writes a decimal comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const QByteArray bytes = text.toUtf8();
    return strtod_l(bytes.constData(), nullptr, cLocale);
}

// Keeps six decimals: 0.12345678 is written as "0.123457", while SetValueDouble caches the full
// value.
QString DoubleText(double value)
{
    return QString::asprintf("%f", value);
}

OleDateTime ParseDate(const QString& text)
{
    return text.isEmpty() ? OleDateTime::Invalid() : LumtekDateTime::StringToDateTime(text, 0);
}

// Pending wins over cached, so an unsaved change hides what was read before. When neither map has
// the position, *out is left as it was and the caller has to read the profile.
template <class Map, class V>
bool Lookup(const Map& pending, const Map& cached, int position, V* out)
{
    auto it = pending.constFind(position);
    if (it != pending.cend()) {
        *out = it.value();
        return true;
    }
    it = cached.constFind(position);
    if (it == cached.cend())
        return false;
    *out = it.value();
    return true;
}
} // namespace

INIFocusable::INIFocusable(const QString& section, int relation, const QString& registryBase)
    : Focusable(relation, nullptr)
    , m_sRegistryBase(registryBase)
{
    SetSection(section);
    // No later load fills this record: its fields are fetched one by one when they are asked for.
    SetFullyLoaded(1);
}

INIFocusable::~INIFocusable() = default;

void INIFocusable::SetSection(const QString& section)
{
    // A longer name is cut without notice, so two names that agree in their first 255 characters
    // share one section.
    m_szSection = section.left(MaxSectionLength);
}

// Finds the raw text of a field and where it came from; the getters decide by the source whether
// to cache it and what to give when there is none. The result starts as NoRelation with an empty
// text, which is what an unknown relation returns.
INIFocusable::FieldText INIFocusable::ReadFieldText(int position, bool asInt)
{
    FieldText result;
    Relation* relation = RelationOf(GetFocusableRelation());
    if (!relation)
        return result;
    const QString name = relation->GetFieldDecorationName(position);
    const QString fallback = relation->GetFieldDefaultValueName(position);
    if (m_sRegistryBase.isEmpty()) {
        // Without an outside name there is no entry to look for, so the default is the whole
        // answer.
        if (name.isEmpty()) {
            result.sText = fallback;
            result.eSource = Source::DefaultOnly;
            return result;
        }
        result.eSource = Source::Profile;
        // FieldText carries only text, so an int goes there and back: with a default of "7" and no
        // entry, 7 is handed in as the fallback, returned as "7" and parsed again by GetFieldInt.
        result.sText = asInt ? QString::number(
                           ProfileStore::GetProfileInt(m_szSection, name, Item::ParseInt(fallback)))
                             : ProfileStore::GetProfileString(m_szSection, name, fallback);
        return result;
    }
    const QString key = m_sRegistryBase + u'\\' + m_szSection;
    // A missing section is not the same as a missing entry: the text stays empty and the field's
    // default is not used, so the getters give 0, an empty string or an invalid date. With base
    // "A" and section "B" the key is "A\B".
    if (!ProfileStore::HasSection(key)) {
        result.eSource = Source::NoKey;
        return result;
    }
    result.eSource = Source::Registry;
    result.sText = name.isEmpty() ? fallback : ProfileStore::GetProfileString(key, name, fallback);
    return result;
}

// ---- reading ----------------------------------------------------------------------------

QString INIFocusable::GetFieldString(int position, int)
{
    QString value;
    if (Lookup(m_mPendingString, m_mCachedString, position, &value))
        return value;
    const FieldText read = ReadFieldText(position, false);
    // Only text from the plain profile is cached. A bare default or a text read below the registry
    // base is fetched again on the next call.
    if (read.eSource == Source::Profile)
        m_mCachedString.insert(position, read.sText);
    return read.sText;
}

int INIFocusable::GetFieldInt(int position)
{
    int value = 0;
    if (Lookup(m_mPendingInt, m_mCachedInt, position, &value))
        return value;
    const FieldText read = ReadFieldText(position, true);
    // Neither case is cached, so a relation or section that turns up later is seen by the next
    // read.
    if (read.eSource == Source::NoRelation || read.eSource == Source::NoKey)
        return 0;
    value = Item::ParseInt(read.sText);
    if (read.eSource == Source::Profile)
        m_mCachedInt.insert(position, value);
    return value;
}

qint64 INIFocusable::GetFieldLong(int position)
{
    // Longs have no maps of their own; they share those of the ints.
    return GetFieldInt(position);
}

int INIFocusable::GetFieldBool(int position)
{
    int value = 0;
    if (Lookup(m_mPendingBool, m_mCachedBool, position, &value))
        return value;
    const FieldText read = ReadFieldText(position, false);
    if (read.eSource == Source::NoRelation)
        return 0;
    // Only the exact text "1" is true; "true", "01" or the empty text of a missing section give 0.
    // Unlike ints and strings, the result is cached whatever its source, once there is a relation.
    value = read.sText == QStringLiteral("1") ? 1 : 0;
    m_mCachedBool.insert(position, value);
    return value;
}

double INIFocusable::GetFieldDouble(int position)
{
    double value = 0.0;
    if (Lookup(m_mPendingDouble, m_mCachedDouble, position, &value))
        return value;
    const FieldText read = ReadFieldText(position, false);
    // An empty text stands for a missing relation, a missing section or an empty entry alike. It
    // is not cached, so the next call looks again.
    if (read.sText.isEmpty())
        return 0.0;
    value = ParseDouble(read.sText);
    m_mCachedDouble.insert(position, value);
    return value;
}

OleDateTime INIFocusable::GetFieldDate(int position)
{
    OleDateTime value;
    if (Lookup(m_mPendingDate, m_mCachedDate, position, &value))
        return value;
    const FieldText read = ReadFieldText(position, false);
    if (read.sText.isEmpty())
        return OleDateTime::Invalid();
    value = ParseDate(read.sText);
    m_mCachedDate.insert(position, value);
    return value;
}

// ---- writing ----------------------------------------------------------------------------

void INIFocusable::WriteProfile(int position, const QString& text, const int* number)
{
    Relation* relation = RelationOf(GetFocusableRelation());
    const QString name = relation ? relation->GetFieldDecorationName(position) : QString();
    // With no relation or no outside name there is nowhere to write. The value is then found only
    // in the setter's cache.
    if (name.isEmpty())
        return;
    // A number takes precedence over the text, which SetValueInt leaves empty. The target is the
    // plain section even when a registry base is set, so such a record shows a new value from its
    // cache, not by reading it back.
    if (number)
        ProfileStore::WriteProfileInt(m_szSection, name, *number);
    else
        ProfileStore::WriteProfileString(m_szSection, name, text);
}

// The pattern of the setters: write now or park the value, then cache it in both cases, so that
// the next read gives the new value without asking the profile.
void INIFocusable::SetValueStr(int position, const QString& value, int)
{
    if (IsSavable())
        WriteProfile(position, value, nullptr);
    else
        m_mPendingString.insert(position, value);
    m_mCachedString.insert(position, value);
}

void INIFocusable::SetValueInt(int position, int value, int)
{
    if (IsSavable())
        WriteProfile(position, QString(), &value);
    else
        m_mPendingInt.insert(position, value);
    m_mCachedInt.insert(position, value);
}

void INIFocusable::SetValueLong(int position, qint64 value, int)
{
    SetValueInt(position, static_cast<int>(value), 1);
}

void INIFocusable::SetValueDouble(int position, double value, int)
{
    if (IsSavable())
        WriteProfile(position, DoubleText(value), nullptr);
    else
        m_mPendingDouble.insert(position, value);
    m_mCachedDouble.insert(position, value);
}

void INIFocusable::SetValueDate(int position, const OleDateTime& value, int)
{
    if (IsSavable())
        WriteProfile(position, LumtekDateTime::DateTimeToSimpleString(value, 0), nullptr);
    else
        m_mPendingDate.insert(position, value);
    m_mCachedDate.insert(position, value);
}

void INIFocusable::SetValueBOOL(int position, int value, int)
{
    // These are the texts GetFieldBool compares with. The maps keep the number as given, so a 5
    // reads back as 5 until the value comes from the profile again, as 1.
    if (IsSavable())
        WriteProfile(position, value ? QStringLiteral("1") : QStringLiteral("0"), nullptr);
    else
        m_mPendingBool.insert(position, value);
    m_mCachedBool.insert(position, value);
}

int INIFocusable::SaveFocusable()
{
    // Each map is taken whole first: a record that is still not savable puts the values
    // back, and they are then kept in the cache only.
    const auto strings = std::exchange(m_mPendingString, {});
    // The loop walks the taken copy because the setter may insert into the pending map, which must
    // not change under its own iterator.
    for (auto it = strings.cbegin(); it != strings.cend(); ++it)
        SetValueStr(it.key(), it.value(), 1);
    // Already empty when the setter wrote through. Otherwise this drops what it put back, so that
    // NeedToSave gives 0 after a save.
    m_mPendingString.clear();
    const auto ints = std::exchange(m_mPendingInt, {});
    for (auto it = ints.cbegin(); it != ints.cend(); ++it)
        SetValueInt(it.key(), it.value(), 1);
    m_mPendingInt.clear();
    const auto bools = std::exchange(m_mPendingBool, {});
    for (auto it = bools.cbegin(); it != bools.cend(); ++it)
        SetValueBOOL(it.key(), it.value(), 1);
    m_mPendingBool.clear();
    const auto dates = std::exchange(m_mPendingDate, {});
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        SetValueDate(it.key(), it.value(), 1);
    m_mPendingDate.clear();
    const auto doubles = std::exchange(m_mPendingDouble, {});
    for (auto it = doubles.cbegin(); it != doubles.cend(); ++it)
        SetValueDouble(it.key(), it.value(), 1);
    m_mPendingDouble.clear();
    return 1;
}

int INIFocusable::NeedToSave()
{
    // A value that was written at once never entered these maps and does not count.
    return !m_mPendingInt.isEmpty() || !m_mPendingString.isEmpty() || !m_mPendingBool.isEmpty()
            || !m_mPendingDate.isEmpty() || !m_mPendingDouble.isEmpty()
        ? 1
        : 0;
}

// Only pending changes travel, not the other's cached reads or its registry base, and the other
// record keeps its own. They are parked here even when this record may write, so SaveFocusable has
// to follow before they reach the profile.
void INIFocusable::SetINIFocusable(INIFocusable* other, int clear)
{
    if (!other || other == this)
        return;
    SetSection(other->m_szSection);
    if (clear) {
        m_mPendingInt.clear();
        m_mPendingString.clear();
        m_mPendingBool.clear();
        m_mPendingDate.clear();
        m_mPendingDouble.clear();
    }
    // Generic because the map pairs differ in value type. For a position both records have
    // changed, the other's value wins; without clear, the rest of this record's pending changes
    // stay.
    auto take = [](const auto& from, auto& pending, auto& cached) {
        for (auto it = from.cbegin(); it != from.cend(); ++it) {
            pending.insert(it.key(), it.value());
            cached.insert(it.key(), it.value());
        }
    };
    take(other->m_mPendingInt, m_mPendingInt, m_mCachedInt);
    take(other->m_mPendingString, m_mPendingString, m_mCachedString);
    take(other->m_mPendingBool, m_mPendingBool, m_mCachedBool);
    take(other->m_mPendingDate, m_mPendingDate, m_mCachedDate);
    take(other->m_mPendingDouble, m_mPendingDouble, m_mCachedDouble);
}

// Copies through the source's getters, so the source may be another kind of record. Which fields
// are copied, and as what type, follows this record's relation, not the source's.
void INIFocusable::CopyFocusable(Focusable* source, int names)
{
    if (!source || source == this)
        return;
    RGDBTemplate* fields = GlobalRelationsCtrl::GetRGDBTemplate(GetFocusableRelation());
    Relation* relation = RelationOf(GetFocusableRelation());
    const int count = fields ? fields->GetFieldCount() : 0;
    for (int position = 0; position < count; ++position) {
        if (!fields->GetField(position))
            continue;
        const QString fallback
            = relation ? relation->GetFieldDefaultValueName(position) : QString();
        switch (fields->GetFieldType(position)) {
        case FIELD_STRING: {
            const QString value = source->GetFieldString(position, 0);
            // A value equal to the default is not set: with a default of "5", a source's "5" is
            // passed over and "6" is set. Without a relation there is no default to compare with,
            // so the value is set in any case.
            if (!relation || value != fallback)
                SetValueStr(position, value, 1);
            break;
        }
        case FIELD_BOOL: {
            const int value = source->GetFieldBool(position) ? 1 : 0;
            if (!relation || value != (fallback == QStringLiteral("1") ? 1 : 0))
                SetValueBOOL(position, value, 1);
            break;
        }
        case FIELD_INT: {
            const int value = source->GetFieldInt(position);
            if (!relation || value != Item::ParseInt(fallback))
                SetValueInt(position, value, 1);
            break;
        }
        // Doubles and dates are set without a look at the default.
        case FIELD_DOUBLE:
            SetValueDouble(position, source->GetFieldDouble(position), 1);
            break;
        case FIELD_DATE:
            SetValueDate(position, source->GetFieldDate(position), 1);
            break;
        default:
            break;
        }
    }
    if (!names)
        return;
    // Comes after the fields, so the setters above still worked with the section held until now. A
    // source of another class has neither name, and this record then keeps its own.
    if (auto* other = dynamic_cast<INIFocusable*>(source)) {
        SetSection(other->m_szSection);
        m_sRegistryBase = other->m_sRegistryBase;
    }
}
