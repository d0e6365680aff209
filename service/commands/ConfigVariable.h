#pragma once

#include <QString>

class Setting;

// A configuration variable of the service line is the setting "settings/<name>".
namespace ConfigVariable {

// Null for a name that names no setting.
Setting* find(const QString& name);
// The names of all settings in the setting manager's order, then "deviceId".
QString list();
// The last element of the path of the setting's current value.
QString valueName(const Setting& setting);

} // namespace ConfigVariable
