#pragma once

#include "LumvioBaseExport.h"

#include <QString>

class Focusable;
class PrintTemplate;
class RGDBTemplate;

// One record kind: its number, its name and its field table. Built once at start-up
// and owned by the relation registry afterwards.
class LUMVIOBASE_EXPORT Relation {
public:
    explicit Relation(QString sName = QString());
    virtual ~Relation();
    Relation(const Relation&) = delete;
    Relation& operator=(const Relation&) = delete;

    int GetRelationID() const { return m_iRelationID; }
    RGDBTemplate* GetRGDBTemplate() const { return m_pTemplate; }

    // Field declarations; each returns 1.
    int AddFieldString(int iIndex, int iSize, int bIndexable, QString sDefault,
        QString sDecorationName, int bCData);
    int AddFieldInt(int iIndex, int iSize, int iDefault, QString sDecorationName);
    int AddFieldLong(int iIndex, int iSize, qint64 nDefault, QString sDecorationName);
    int AddFieldBool(int iIndex, int bDefault, QString sDecorationName);
    int AddFieldDate(int iIndex, QString sDecorationName);
    int AddFieldDouble(int iIndex, double dDefault, QString sDecorationName);
    void SetFieldEditProperties(int iIndex, QString sCaption, int iStyle);

    QString GetFieldDecorationName(int iPosition) const;
    QString GetFieldDefaultValueName(int iPosition) const;

    // The backup form of a record: children keyed "kind:position". The caller owns the
    // tree; null when the record cannot be loaded.
    PrintTemplate* PrintFocusableBackup(Focusable* pRecord);
    // The display form: children named by the fields' outside names, status attributes
    // on the root. With bEscape set every text is made safe for a page written as text.
    PrintTemplate* DecorateFocusable(Focusable* pRecord, int bEscape);

    int m_iRelationID = -1;
    QString m_sName;
    QString m_sTitle;

private:
    void AddField(int iIndex, int iSize, int iType, const QString& sDefault,
        const QString& sDecorationName, int bCData, int bIndexable);

    RGDBTemplate* m_pTemplate = nullptr;
};
