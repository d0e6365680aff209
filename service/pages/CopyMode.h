#pragma once

// What the file import and export page copies between the device and the memory card.
enum class CopyMode { LogExport = 0, ConfigExport = 1, ConfigImport = 2 };
