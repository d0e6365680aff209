#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/NameValue.h"

#include <QObject>

#include <climits>

class QDomElement;

// One integer setting of the device: its repository path, live value, limits, default and whether it
// is kept in the settings files (persistent) and belongs to this one device (local).
class BasicSetting : public QObject
{
    Q_OBJECT

public:
    BasicSetting(const BasicsPath& gid, bool init);

    // An invalid value is a value error (fatal); an unchanged one emits nothing.
    virtual bool set(int v);
    virtual int get() const { return value; }
    virtual int getDefault() const { return defaultValue; }
    // One step, clamped into the limits.
    virtual int stepUp(int v) const;
    virtual int stepDown(int v) const;
    virtual bool isValid(int v) const { return minValue <= v && v <= maxValue; }
    // Fills / applies one "setting" element of the settings files.
    virtual void getData(QDomElement& e) const;
    virtual bool setData(const QDomElement& e);
    // Whether setData would read every attribute of `e` (values out of range count, they are snapped;
    // a value that names none of a value map's values does not); a failing attribute is reported as
    // setData reports it. Changes nothing.
    virtual bool checkData(const QDomElement& e) const;
    // The values are a list of named ones (a value map): a number between them names nothing.
    virtual bool hasNamedValues() const { return false; }

    // v itself when valid, else the nearer of one step up and one step down (a tie goes down).
    int nearestValid(int v) const;
    // Reads attribute `name` of `e` as a base-10 integer. With `snap` the attribute holds a value of
    // this setting: one out of range is moved to the nearest valid one with a warning, and one that
    // names no value of a value map is refused as one that does not parse (a neighbouring value would
    // be another choice, not a nearer number). False when the attribute does not parse or is refused.
    bool parseXml(const QDomElement& e, const QString& name, int& out, bool snap) const;
    // Whether parseXml with `snap` would read attribute `name` of `e`; reported as parseXml reports it,
    // an adjustment excepted.
    bool checkXml(const QDomElement& e, const QString& name) const;
    // Reports "value error detected" at error level (the fatal stop).
    void valueError(int v) const;

    const BasicsPath& getGid() const { return gid; }
    int getMinValue() const { return minValue; }
    int getMaxValue() const { return maxValue; }
    bool isPersistent() const { return persistent; }
    bool isLocal() const { return local; }

signals:
    void changed(const BasicSetting& setting, int oldValue);

protected:
    virtual bool parseAttribute(const NameValue& a);
    virtual bool parseTag(const NameValue& tag);
    // Reads the repository entry; true when every attribute and child parsed and the limits hold.
    bool init();
    bool isConsistent() const;
    // Sets the live value without the changed signal (loading the binary settings file).
    void setSilently(int v) { value = v; }

    const BasicsPath gid;
    int value = 0;
    int minValue = 0;
    int maxValue = INT_MAX;
    int defaultValue = 0;
    bool persistent = false;
    bool local = false;

private:
    // Parses attribute `name` of `e`; `isValue`: it holds a value of this setting, which a value map
    // must have. Refusals are reported.
    bool readXml(const QDomElement& e, const QString& name, int& out, bool isValue) const;
};
