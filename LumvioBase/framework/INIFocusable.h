#pragma once

#include "LumvioBaseExport.h"
#include "framework/Focusable.h"
#include "platform/OleDateTime.h"

#include <QMap>
#include <QString>

// A record without a store whose fields live in a section of the application profile,
// each under its field's outside name with the field's default text as fallback. With a
// registry base the fields are read from the section "base\section" of the same profile
// (where the older per-user store lives); writes always go to the section itself. What is
// read or set is cached; a record that may not write yet keeps its changes pending until
// it is saved.
class LUMVIOBASE_EXPORT INIFocusable : public Focusable {
public:
    static constexpr int MaxSectionLength = 255;

    INIFocusable(const QString& section, int relation, const QString& registryBase);
    ~INIFocusable() override;

    int SaveFocusable() override;
    int NeedToSave() override;
    // With names set, also takes the other record's section and registry base.
    void CopyFocusable(Focusable* source, int names) override;
    QString GetFieldString(int position, int ignored) override;
    void GetFieldsToSave(int count, int onlyChanged, char* wanted, QString* texts) override
    {
        GetFieldsToSaveOneByOne(count, onlyChanged, wanted, texts);
    }
    void ReadFields(std::span<FieldRead> reads) override { ReadFieldsOneByOne(reads); }
    int GetFieldInt(int position) override;
    qint64 GetFieldLong(int position) override;
    int GetFieldBool(int position) override;
    double GetFieldDouble(int position) override;
    OleDateTime GetFieldDate(int position) override;
    void SetValueStr(int position, const QString& value, int ignored) override;
    void SetValueInt(int position, int value, int ignored) override;
    void SetValueLong(int position, qint64 value, int ignored) override;
    void SetValueDouble(int position, double value, int ignored) override;
    void SetValueDate(int position, const OleDateTime& value, int ignored) override;
    void SetValueBOOL(int position, int value, int ignored) override;

    // Takes the other record's section; with clear set drops this record's pending
    // changes first; then takes over the other's pending changes (pending and cached).
    void SetINIFocusable(INIFocusable* other, int clear);

    QString GetSection() const { return m_szSection; }
    QString GetRegistryBase() const { return m_sRegistryBase; }

private:
    // Where a read found its text.
    enum class Source { Profile, DefaultOnly, Registry, NoKey, NoRelation };
    struct FieldText {
        QString sText;
        Source eSource = Source::NoRelation;
    };
    FieldText ReadFieldText(int position, bool asInt);
    void WriteProfile(int position, const QString& text, const int* number);
    void SetSection(const QString& section);

    QString m_szSection;
    QString m_sRegistryBase;
    QMap<int, int> m_mPendingInt;
    QMap<int, QString> m_mPendingString;
    QMap<int, int> m_mPendingBool;
    QMap<int, OleDateTime> m_mPendingDate;
    QMap<int, double> m_mPendingDouble;
    QMap<int, int> m_mCachedInt;
    QMap<int, QString> m_mCachedString;
    QMap<int, int> m_mCachedBool;
    QMap<int, OleDateTime> m_mCachedDate;
    QMap<int, double> m_mCachedDouble;
};
