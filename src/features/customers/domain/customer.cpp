/*
 * Reads customers from JSON, computes sums over their works and writes the form's input back to
 * JSON. The readers check the object first, require an id and give most other absent members a
 * default. The detail's sums are computed from its works on each call and leave cancelled ones
 * out, whereas a list row carries the balance the server sent. ConsentMethod links the wire words
 * to the texts shown, and the delete question is built from the same figures.
 */
#include "features/customers/domain/customer.h"

#include "core/format/format.h"

namespace lumora {

// These words are the wire format: toJson() sends them and fromApi() compares against them, so a
// change here affects both directions.
QString ConsentMethod::api() const
{
    switch (m_value) {
    case written:
        return QStringLiteral("yazili");
    case sms:
        return QStringLiteral("sms");
    case none:
        return QStringLiteral("yok");
    }
    // Reached just for a number outside the enum; the three named values return above.
    return {};
}

QString ConsentMethod::label() const
{
    switch (m_value) {
    case written:
        return QStringLiteral("Yazılı alındı");
    case sms:
        return QStringLiteral("SMS ile onaylandı");
    case none:
        return QStringLiteral("Alınmadı");
    }
    return {};
}

// Differs from label() for SMS alone: the form offers an action still to be done, while the detail
// screen states a finished one.
QString ConsentMethod::formLabel() const
{
    switch (m_value) {
    case written:
        return QStringLiteral("Yazılı alındı");
    case sms:
        return QStringLiteral("SMS ile onaylat");
    case none:
        return QStringLiteral("Alınmadı");
    }
    return {};
}

ConsentMethod ConsentMethod::fromApi(const Json &value)
{
    // A number, null or other non-text skips the search. Case matters, so "sms" is found and "SMS"
    // gives none.
    if (value.is_string()) {
        const QString text = json::textForm(value);
        for (ConsentMethod m : all()) {
            if (m.api() == text)
                return m;
        }
    }
    return none;
}

// The order is written, SMS, none. The array is built once, on first use, and the reference stays
// valid.
const std::array<ConsentMethod, 3> &ConsentMethod::all()
{
    static const std::array<ConsentMethod, 3> values{written, sms, none};
    return values;
}

CustomerSummary CustomerSummary::fromJson(const Json &object)
{
    json::toObject(object, "customer");
    CustomerSummary c;
    c.id = json::requiredInt(object, "id");
    c.name = json::text(object, "name");
    c.phone = json::text(object, "phone");
    c.workCount = json::intOr(object, "work_count", 0);
    c.openWorks = json::intOr(object, "open_works", 0);
    c.balance = json::doubleOr(object, "balance", 0);
    c.lastWorkAt = json::optDateTime(object, "last_work_at");
    c.allWorkCount = json::intOr(object, "all_work_count", 0);
    c.paidTotal = json::doubleOr(object, "paid_total", 0);
    return c;
}

CustomerList CustomerList::fromJson(const Json &object)
{
    json::toObject(object, "result");
    CustomerList l;
    for (const Json &row : json::arrayOr(object, "items"))
        l.items.append(CustomerSummary::fromJson(json::toObject(row, "items")));
    // Just a JSON true switches the demand on; an absent member, the text "true" or the number 1
    // leaves it off.
    const Json *consent = json::member(object, "consent_required");
    l.consentRequired = consent && consent->is_boolean() && consent->get<bool>();
    return l;
}

CustomerRef CustomerRef::fromJson(const Json &object)
{
    json::toObject(object, "customer");
    return CustomerRef{json::requiredInt(object, "id"), json::text(object, "name"), json::text(object, "phone")};
}

CustomerDetail CustomerDetail::fromJson(const Json &object)
{
    json::toObject(object, "customer");
    CustomerDetail c;
    c.id = json::requiredInt(object, "id");
    c.name = json::text(object, "name");
    c.phone = json::text(object, "phone");
    c.email = json::optionalText(object, "email");
    c.note = json::optionalText(object, "note");
    const Json *consent = json::member(object, "consent_method");
    // An absent member is passed on as a JSON null, which fromApi() turns into none.
    c.consentMethod = ConsentMethod::fromApi(consent ? *consent : Json());
    c.consentAt = json::optDateTime(object, "consent_at");
    // Unlike consentAt, createdAt is not optional, so a missing date is replaced by a fixed
    // fallback and does not fail the whole customer.
    c.createdAt = json::optDateTime(object, "created_at").value_or(defaultCreatedAt());
    for (const Json &work : json::arrayOr(object, "works"))
        c.works.append(WorkListItem::fromJson(json::toObject(work, "works")));
    c.allWorkCount = json::intOr(object, "all_work_count", 0);
    c.paidTotal = json::doubleOr(object, "paid_total", 0);
    return c;
}

// Returns copies, so changing the result does not touch `works`.
QList<WorkListItem> CustomerDetail::active() const
{
    QList<WorkListItem> out;
    for (const WorkListItem &w : works) {
        if (w.status != WorkStatus::cancelled)
            out.append(w);
    }
    return out;
}

// With works of 100, no total and a cancelled 50, the result is 100.
double CustomerDetail::worksTotal() const
{
    double sum = 0;
    for (const WorkListItem &w : works) {
        if (w.status != WorkStatus::cancelled)
            sum += w.total.value_or(0);
    }
    return sum;
}

// Works are added up before the threshold is applied, so an overpaid work reduces what is open on
// another: 500 with 200 paid and 100 with 150 paid give 300 - 50 = 250.
double CustomerDetail::balance() const
{
    double sum = 0;
    for (const WorkListItem &w : works) {
        if (w.status != WorkStatus::cancelled)
            sum += w.total.value_or(0) - w.paid.value_or(0);
    }
    // Adding doubles can leave a tiny remainder on a settled account; the threshold turns it into
    // 0. A negative sum, meaning more paid than due, gives 0 as well.
    return sum > 0.004 ? sum : 0;
}

// The id is not written to the body; the repository puts it in the path.
Json CustomerInput::toJson() const
{
    Json o = Json::object();
    o["name"] = json::ss(name);
    o["phone"] = json::ss(phone);
    o["email"] = json::ss(email);
    o["note"] = json::ss(note);
    // Consent is sent for a new customer alone, so an edit cannot change it through this form. The
    // code goes along just when SMS was chosen, even if the field holds something otherwise.
    if (!id) {
        o["consent_method"] = json::ss(consentMethod.api());
        if (consentMethod == ConsentMethod::sms)
            o["code"] = json::ss(code);
    }
    return o;
}

// Without works the question is short and the paid total is ignored. Otherwise it warns of what
// goes with the customer, and the amount appears if something was paid and the user may see money;
// with 3 works and showMoney false, payments are mentioned without a figure.
QString customerDeleteMessage(const QString &name, std::int64_t workCount, bool showMoney, double paidTotal)
{
    const QString quoted = QStringLiteral("“") + name + QStringLiteral("”");
    if (workCount == 0)
        return quoted + QStringLiteral(" silinsin mi?");
    const QString payments = paidTotal > 0 && showMoney
        ? QStringLiteral(" ve ") + para(paidTotal) + QStringLiteral(" tutarındaki ödeme kayıtları")
        : QStringLiteral(" ve ödeme kayıtları");
    return quoted + QStringLiteral(" ile birlikte ") + QString::number(workCount) + QStringLiteral(" iş") + payments
        + QStringLiteral(" kalıcı olarak silinecek. Ciro ve alacak rakamları değişir, geri alınamaz. Silinsin mi?");
}

} // namespace lumora
