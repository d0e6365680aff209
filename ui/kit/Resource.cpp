/*
 * Builds the one store of the display's look. It registers the bundled font file and adopts the
 * family that file reports. It names every screen picture as a QuiloImage on a ':'-prefixed
 * resource path, without decoding any of them, and lists their addresses in ownImages so
 * getQuiloImage can find them by name. instance() creates the store on first use and sets
 * global::resource. release() deletes it, together with the pictures getQuiloImage added to
 * imageCache. The static helpers reach the store through instance().
 */
#include "ui/kit/Resource.h"

#include "core/diagnostics/Diagnostics.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QResource>

#include <utility>

namespace global {
// Null until the first instance() call; release() sets it back to null, so a later instance()
// builds a fresh store.
Resource* resource = nullptr;
} // namespace global

namespace {

// A resource path, so the registration below can usually hand the font's bytes over in place.
const QString fontFile = QStringLiteral(":arialuni-sim.ttf");
// The scroll arrows among the menu pictures.
constexpr std::size_t downArrowImage = 4;
constexpr std::size_t upArrowImage = 5;

// Registers the font file with the font database. A resource stored plain is handed over where it
// lies: the database then reads only the tables it needs, instead of a heap copy of the whole file.
int addApplicationFont(const QString& file)
{
    // Compressed resource data cannot be handed over as it lies, and a path that is no resource
    // has no data at all, so both cases fall back to loading by file name.
    const QResource resource(file);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(file);
    // The bundle's data stays in place for the whole run (it is part of the program).
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size()));
}

// Only builds the path, e.g. "battery_fail" becomes ":battery_fail"; nothing is read until
// check().
QuiloImage picture(const char* name)
{
    return QuiloImage(QLatin1Char(':') + QLatin1String(name));
}

// Expands I = 0..N-1 so each array element is constructed from its name in place; QuiloImage has
// no default constructor, so the array cannot be filled afterwards.
template <std::size_t N, std::size_t... I>
std::array<QuiloImage, N> pictures(const char* const (&names)[N], std::index_sequence<I...>)
{
    return {{picture(names[I])...}};
}

// N comes from the length of the name list, so the list must hold exactly as many names as the
// member array it initialises, e.g. 12 battery names for a std::array of 12; otherwise the types
// differ and it does not compile.
template <std::size_t N>
std::array<QuiloImage, N> pictures(const char* const (&names)[N])
{
    return pictures(names, std::make_index_sequence<N>());
}

constexpr const char* batteryNames[] = {
    "battery_0", "battery_0_charge", "battery_1", "battery_1_charge", "battery_2", "battery_2_charge",
    "battery_3", "battery_3_charge", "battery_4", "battery_4_charge", "battery_5", "battery_5_charge"};
constexpr const char* statusNames[] = {"statusline", "statusline-alarm_mute", "statusline-alarm_on",
                                       "statusline-modus", "statusline-airmix_on", "statusline-airmix_off"};
// The order is fixed by AlarmDisplay's Gray, Cyan, Yellow, Red indices.
constexpr const char* alarmNames[] = {"alarmline_gray", "alarmline_cyan", "alarmline_yellow", "alarmline_red"};
// Same order as the member's comment in the header: normal, limit, zoom, zoom with warning, scroll
// down, scroll up.
constexpr const char* menuNames[] = {"menu-button", "menu-limit", "menu-zoom",
                                     "menu-zoom-warn", "menu-down", "menu-up"};
constexpr const char* bigMenuNames[] = {"bigmenu-button", "bigmenu-limit", "bigmenu-zoom",
                                        "bigmenu-zoom-warn", "bigmenu-down", "bigmenu-up"};
constexpr const char* modeNames[] = {"modusdisplay", "bigmodusdisplay"};
constexpr const char* ftestNames[] = {"ftest_alarm_on", "ftest_alarm_off", "ftest_filter", "ftest_prepare_1",
                                      "ftest_prepare_2", "ftest_prepare_2_QXT", "ftest_prepare_3",
                                      "ftest_prepare_3_QXT", "ftest_keys_disabled", "ftest_keys_tested",
                                      "ftest_keys_untested"};
constexpr const char* testNames[] = {"test_success", "test_manual", "test_failed", "test_attention",
                                     "test_maintenance"};
constexpr const char* patientConfigNames[] = {"patient_config", "patient_config_small"};

// Stores addresses of the member arrays' elements; they stay valid for the store's lifetime
// because the store is never copied.
template <std::size_t N>
void appendAll(QList<const QuiloImage*>& list, const std::array<QuiloImage, N>& images)
{
    for (const QuiloImage& image : images)
        list.append(&image);
}

} // namespace

// dialogImage and menuImages[0] name the same resource; they are two objects, but QuiloImage::load
// shares the decoded pixmap through the pixmap cache.
Resource::Resource()
    : font(QStringLiteral("Arial CRVX"))
    , batteryImages(pictures(batteryNames))
    , batteryFailImage(picture("battery_fail"))
    , statusImages(pictures(statusNames))
    , alarmImages(pictures(alarmNames))
    , cprLungImage(picture("cpr-lung"))
    , manometerImage(picture("manometer"))
    , dialogImage(picture("menu-button"))
    , menuImages(pictures(menuNames))
    , bigMenuImages(pictures(bigMenuNames))
    , modeImages(pictures(modeNames))
    , ftestImages(pictures(ftestNames))
    , testImages(pictures(testNames))
    , inhalationImage(picture("inhalation"))
    , patientConfigImages(pictures(patientConfigNames))
    , screenTestImage(picture("screentest"))
{
    // Without the font file, the font keeps the constructor's family.
    if (QFile::exists(fontFile)) {
        const QString fn = fontFile;
        const int id = addApplicationFont(fn);
        // -1 is the font database's failure result.
        if (id == -1) // reported in the form of a failed call check; texts then use a substitute font
            Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__,
                                      "QFontDatabase::addApplicationFont(fn) == -1", 1);
        // The family the file itself reports: the simulation's font file is not the device's own.
        const QStringList families = id == -1 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // The list is empty when registration failed or the file reports no family; the
        // constructor's family then stays.
        if (!families.isEmpty())
            font.setFamily(families.first());
    }
    // getQuiloImage searches this list in order and returns the first match, so for ":menu-button"
    // it returns dialogImage, which comes before menuImages.
    appendAll(ownImages, batteryImages);
    ownImages.append(&batteryFailImage);
    appendAll(ownImages, statusImages);
    appendAll(ownImages, alarmImages);
    ownImages.append(&cprLungImage);
    ownImages.append(&manometerImage);
    ownImages.append(&dialogImage);
    appendAll(ownImages, menuImages);
    appendAll(ownImages, bigMenuImages);
    appendAll(ownImages, modeImages);
    appendAll(ownImages, ftestImages);
    appendAll(ownImages, testImages);
    ownImages.append(&inhalationImage);
    appendAll(ownImages, patientConfigImages);
    ownImages.append(&screenTestImage);
    // Set on the base font, so every copy made by getFont carries it.
    font.setStyleStrategy(QFont::PreferAntialias);
}

// Only the cache is deleted; ownImages points at members.
Resource::~Resource()
{
    qDeleteAll(imageCache);
}

Resource& Resource::instance()
{
    if (!global::resource)
        global::resource = new Resource; // deleted by release() at the end of the program
    return *global::resource;
}

// References obtained from instance() before this call no longer refer to a live store.
void Resource::release()
{
    delete global::resource;
    global::resource = nullptr;
}

// Works on a copy, so the store's font keeps its size.
QFont Resource::getFont(int pixelSize)
{
    QFont result = instance().font;
    result.setPixelSize(pixelSize);
    return result;
}

// Shrinks one pixel per step and stops at 8 pixels even if the text is still wider than `width`;
// e.g. a 16-pixel text 120 wide in 100 pixels loops until it fits or reaches 8. A font sized in
// points reports a pixel size of -1 and is returned unchanged.
QFont Resource::fittingFont(QFont font, const QString& text, int width)
{
    constexpr int smallestPixelSize = 8;
    while (font.pixelSize() > smallestPixelSize && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

// `wide` picks the big menu pictures, `up` picks index 5 over 4; the picture is loaded before it
// is returned, so its pixmap can be drawn at once.
const QuiloImage& Resource::scrollArrow(bool up, bool wide)
{
    const Resource& r = instance();
    const QuiloImage& picture = (wide ? r.bigMenuImages : r.menuImages)[up ? upArrowImage : downArrowImage];
    picture.check();
    return picture;
}

// The name is compared exactly, including the leading ':'. A newly cached picture is not loaded
// yet; callers must call check() before drawing it. Returns null after logging when the file does
// not exist.
const QuiloImage* Resource::getQuiloImage(const QString& name)
{
    Resource& self = instance();
    for (const QuiloImage* image : std::as_const(self.ownImages)) {
        if (image->name == name)
            return image;
    }
    for (const QuiloImage* image : std::as_const(self.imageCache)) {
        if (image->name == name)
            return image;
    }
    if (QFile::exists(name)) {
        // Deleted only by the destructor, so the returned pointer lives until release().
        self.imageCache.append(new QuiloImage(name)); // owned by the cache
        return self.imageCache.last();
    }
    CRVX_LOG(Diagnostics::Error, "Image file '%s' not found!", qPrintable(name));
    return nullptr;
}
