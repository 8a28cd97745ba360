#pragma once

#include "core/widgets/lm_surfaces.h"

#include <functional>

class QBoxLayout;

namespace lumora {

class LmButton;
class LmLabel;

// Offered on a work's detail right after it was taken in: its garment tags, printed with one key
// press (Enter or Space; "Etiket yazdır" has the focus) or put off ("Şimdi değil"). Object names: "tagOffer",
// "tagOfferText", "tagOfferPrint", "tagOfferLater".
class TagOfferBar : public LmCard
{
    Q_OBJECT
public:
    TagOfferBar(std::function<void()> onPrint, std::function<void()> onLater, QWidget *parent = nullptr);

    void setTagCount(int count);
    void setBusy(bool busy);
    LmButton *printButton() const { return m_print; }

    static constexpr int narrowWidth = 560;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_row;
    LmLabel *m_text;
    LmButton *m_print;
};

} // namespace lumora
