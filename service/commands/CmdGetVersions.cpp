#include "service/commands/CmdGetVersions.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdGetVersions::CmdGetVersions()
    : ServiceCommand("getversions", 0, 0, "get list with all software / hardware versions")
{
    setReturnDescription(QStringLiteral("ver_ePC ver_msp ver_xe ver_overall ver_mb_epc assembly_mb_epc "
                                        "ver_mb_xe assembly_mb_xe #text int int text int int int"));
}

ServiceCommand::Reply CmdGetVersions::run()
{
    const VersionInfo& v = global::ioManager->versionInfo;
    // One pass over all placeholders, so a version text holding "%1" stays as it is.
    const QString text = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8#ePC msp xe overall mainboard(epc) "
                                        "assembly(epc) mainboard(xe) assembly(xe)")
                             .arg(v.epcVersion, v.mspVersion, v.xeVersion, v.overall.name,
                                  QString::number(v.mainboardEpc), QString::number(v.assemblyEpc),
                                  v.mainboardXe, v.assemblyXe);
    return reply(Done, "%s", qUtf8Printable(text));
}
