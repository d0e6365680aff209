#pragma once

#include "core/texts/BasicsPath.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"

#include <QList>
#include <QObject>

class EPWidget;
class Setting;
class ZoomWidget;

// Binds the three encoders to value boxes placed just above them: turning an encoder steps its box
// (through the zoom editor), pressing it presses the box. The boxes come from an "encoderfields"
// entry of the repository, one per "edit" child.
class EncoderFields : public QObject
{
    Q_OBJECT

public:
    enum Encoder { Right = 0, Middle = 1, Left = 2 };

    // The boxes are built as children of `parent`, which owns them.
    EncoderFields(const BasicsPath& node, QWidget* parent, ZoomWidget* const zoom);

    // Places the setting's box above encoder `index`; when enabled it becomes the encoder's target.
    void setPosition(int index, const Setting& setting, bool enabled);
    EPWidget* getEPWidget(const Setting& setting) const;
    EPWidget* target(int index) const { return targets[index]; }
    const QList<EPWidget*>& getWidgets() const { return widgets; }
    mkList<TLT::Test> getTextLengthTests() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<EPWidget*> widgets;
    EPWidget* targets[3] = {nullptr, nullptr, nullptr};
};
