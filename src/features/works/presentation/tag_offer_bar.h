#pragma once

#include "core/widgets/lm_surfaces.h"

#include <functional>

namespace lumora {

class LmButton;
class LmLabel;

// Offered on a work's detail right after it was taken in: its garment tags, printed with one key
// press ("Etiket yazdır" has the focus) or put off ("Şimdi değil"). Object names: "tagOffer",
// "tagOfferText", "tagOfferPrint", "tagOfferLater".
class TagOfferBar : public LmCard
{
    Q_OBJECT
public:
    TagOfferBar(std::function<void()> onPrint, std::function<void()> onLater, QWidget *parent = nullptr);

    void setTagCount(int count);
    void setBusy(bool busy);
    LmButton *printButton() const { return m_print; }

private:
    LmLabel *m_text;
    LmButton *m_print;
};

} // namespace lumora
