#pragma once

// The work the receipt tests and the receipt benchmark lay out: two items, one with a note, a
// work note and the whole shop block.

#include "core/json/json.h"

namespace lumora::test {

inline Json sampleReceipt()
{
    return Json::parse(R"({
        "id": 41, "receipt_no": "2612-0001", "customer_id": 7,
        "customer_name": "Ayşe Yılmaz", "customer_phone": "05321234567",
        "status": 0, "total": 1250.5, "paid": 500,
        "created_at": "2026-03-05T09:07:00", "due_date": "2026-03-08",
        "items": [
            {"id": 1, "name": "Paça kısaltma", "qty": 2, "price": 150},
            {"id": 2, "name": "Ceket daraltma", "qty": 1, "price": 950.5, "note": "Omuzlar dokunulmayacak"}
        ],
        "note": "Cuma öğleden sonra gelecek",
        "shop": {"name": "Usta Terzi", "address": "Bağdat Cad. No: 12 Kadıköy", "phone": "0216 555 11 22",
                 "hours": "Hafta içi 09:00–19:00"}
    })");
}

} // namespace lumora::test
