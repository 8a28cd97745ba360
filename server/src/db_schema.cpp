// The schema, one list of versions per backend (PostgreSQL's in db_schema_postgres.cpp). Each entry
// moves the schema one version up; never edit a shipped entry, and give both backends the same versions.
#include "db_schema.h"
#include "db.h"

#include <vector>

namespace lumora::server {

namespace {

// Supplies the SQL scripts that build and upgrade the database, and picks the right list for the
// backend in use. The SQLite scripts sit in one constant list whose position is the version: entry
// 0 produces schema 1 and the sixth entry produces schema 6. The functions at the end do no
// database work themselves; they hand out a list or a statement, choosing PostgreSQL's when asked
// for it and SQLite's, or null, otherwise. Much of the logic lives in the triggers inside the
// scripts, which update counts, balances and search indexes in the same transaction as the row
// that changed.
const std::vector<const char *> kSqlite = {
    R"SQL(
CREATE TABLE businesses(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  hours TEXT NOT NULL DEFAULT '',
  delivery_days INTEGER NOT NULL DEFAULT 3,
  sms_template TEXT NOT NULL DEFAULT '',
  consent_required INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE users(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  username TEXT COLLATE NOCASE UNIQUE,
  email TEXT COLLATE NOCASE UNIQUE,
  password_hash TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('owner', 'staff')),
  permissions TEXT NOT NULL DEFAULT '[]',
  active INTEGER NOT NULL DEFAULT 1,
  last_login_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX users_business ON users(business_id);
CREATE TABLE tokens(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash BLOB NOT NULL UNIQUE,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX tokens_user ON tokens(user_id);
CREATE TABLE login_throttle(
  login_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  window_start INTEGER NOT NULL,
  locked_until INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE customers(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  phone_key TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  consent_method TEXT NOT NULL DEFAULT 'yok' CHECK (consent_method IN ('yazili', 'sms', 'yok')),
  consent_at INTEGER,
  created_at INTEGER NOT NULL
);
CREATE INDEX customers_name ON customers(business_id, name_key);
CREATE INDEX customers_phone ON customers(business_id, phone_key);
CREATE TABLE receipt_counters(
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  period TEXT NOT NULL,
  last INTEGER NOT NULL,
  PRIMARY KEY (business_id, period)
);
CREATE TABLE works(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  receipt_no TEXT NOT NULL,
  status INTEGER NOT NULL DEFAULT 0 CHECK (status BETWEEN 0 AND 3),
  summary TEXT NOT NULL DEFAULT '',
  note TEXT NOT NULL DEFAULT '',
  total INTEGER NOT NULL CHECK (total >= 0),
  paid INTEGER NOT NULL DEFAULT 0,
  due_date TEXT,
  created_at INTEGER NOT NULL,
  ready_at INTEGER,
  delivered_at INTEGER,
  cancelled_at INTEGER,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  UNIQUE (business_id, receipt_no)
);
CREATE INDEX works_list ON works(business_id, created_at DESC, id DESC);
CREATE INDEX works_customer ON works(customer_id);
CREATE INDEX works_status ON works(business_id, status, due_date);
CREATE TABLE work_items(
  id INTEGER PRIMARY KEY,
  work_id INTEGER NOT NULL REFERENCES works(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  qty INTEGER NOT NULL CHECK (qty >= 1),
  price INTEGER NOT NULL CHECK (price >= 0),
  note TEXT NOT NULL DEFAULT ''
);
CREATE INDEX work_items_work ON work_items(work_id, position);
CREATE TABLE payments(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  work_id INTEGER NOT NULL REFERENCES works(id) ON DELETE CASCADE,
  amount INTEGER NOT NULL CHECK (amount > 0),
  method TEXT NOT NULL CHECK (method IN ('nakit', 'kart', 'havale')),
  created_at INTEGER NOT NULL,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL
);
CREATE INDEX payments_work ON payments(work_id, created_at);
CREATE INDEX payments_time ON payments(business_id, created_at);
CREATE TABLE sms_log(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  customer_name TEXT NOT NULL DEFAULT '',
  phone TEXT NOT NULL,
  type TEXT NOT NULL,
  message TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX sms_log_time ON sms_log(business_id, created_at DESC, id DESC);
CREATE TABLE verifications(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  phone_key TEXT NOT NULL,
  code_hash BLOB NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  used_at INTEGER
);
CREATE INDEX verifications_phone ON verifications(business_id, phone_key, created_at DESC);
)SQL",
    // Covering indexes: the works counts (plain and searched) and the
    // per-customer figures of the customers list read small indexes instead
    // of the works table.
    R"SQL(
CREATE INDEX works_counts ON works(business_id, status, paid, total);
CREATE INDEX works_customer_figures ON works(customer_id, status, total, paid, created_at);
CREATE INDEX works_search ON works(business_id, customer_id, receipt_no, status, paid, total);
DROP INDEX works_customer;
)SQL",
    // Figures kept current by triggers in the writing transaction itself, so that reads need
    // not aggregate: the shop's write counter (keys the response cache), the filter counts of
    // the works list, each customer's figures, and trigram indexes for searching.
    R"SQL(
ALTER TABLE businesses ADD COLUMN write_gen INTEGER NOT NULL DEFAULT 0;

CREATE TABLE work_counts(
  business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE CASCADE,
  total INTEGER NOT NULL DEFAULT 0,
  s0 INTEGER NOT NULL DEFAULT 0,
  s1 INTEGER NOT NULL DEFAULT 0,
  s2 INTEGER NOT NULL DEFAULT 0,
  s3 INTEGER NOT NULL DEFAULT 0,
  unpaid INTEGER NOT NULL DEFAULT 0
);
INSERT INTO work_counts(business_id, total, s0, s1, s2, s3, unpaid)
  SELECT business_id, COUNT(*), SUM(status = 0), SUM(status = 1), SUM(status = 2), SUM(status = 3),
         SUM(status <> 3 AND paid < total)
  FROM works GROUP BY business_id;

ALTER TABLE customers ADD COLUMN fig_works INTEGER NOT NULL DEFAULT 0;      -- not cancelled
ALTER TABLE customers ADD COLUMN fig_open INTEGER NOT NULL DEFAULT 0;       -- in progress or ready
ALTER TABLE customers ADD COLUMN fig_balance INTEGER NOT NULL DEFAULT 0;    -- owed on works not cancelled
ALTER TABLE customers ADD COLUMN fig_last_at INTEGER;                       -- newest work
ALTER TABLE customers ADD COLUMN fig_all_works INTEGER NOT NULL DEFAULT 0;
ALTER TABLE customers ADD COLUMN fig_paid INTEGER NOT NULL DEFAULT 0;
UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid) = (
  SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
         COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
         COUNT(w.id), COALESCE(SUM(w.paid), 0)
  FROM works w WHERE w.customer_id = customers.id);

CREATE TRIGGER works_counted_insert AFTER INSERT ON works BEGIN
  INSERT OR IGNORE INTO work_counts(business_id) VALUES (NEW.business_id);
  UPDATE work_counts SET total = total + 1, s0 = s0 + (NEW.status = 0), s1 = s1 + (NEW.status = 1),
    s2 = s2 + (NEW.status = 2), s3 = s3 + (NEW.status = 3), unpaid = unpaid + (NEW.status <> 3 AND NEW.paid < NEW.total)
  WHERE business_id = NEW.business_id;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0)
    FROM works w WHERE w.customer_id = NEW.customer_id) WHERE id = NEW.customer_id;
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = NEW.business_id;
END;
CREATE TRIGGER works_counted_update AFTER UPDATE ON works BEGIN
  UPDATE work_counts SET s0 = s0 + (NEW.status = 0) - (OLD.status = 0), s1 = s1 + (NEW.status = 1) - (OLD.status = 1),
    s2 = s2 + (NEW.status = 2) - (OLD.status = 2), s3 = s3 + (NEW.status = 3) - (OLD.status = 3),
    unpaid = unpaid + (NEW.status <> 3 AND NEW.paid < NEW.total) - (OLD.status <> 3 AND OLD.paid < OLD.total)
  WHERE business_id = NEW.business_id;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0)
    FROM works w WHERE w.customer_id = customers.id) WHERE id IN (NEW.customer_id, OLD.customer_id);
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id IN (NEW.business_id, OLD.business_id);
END;
CREATE TRIGGER works_counted_delete AFTER DELETE ON works BEGIN
  UPDATE work_counts SET total = total - 1, s0 = s0 - (OLD.status = 0), s1 = s1 - (OLD.status = 1),
    s2 = s2 - (OLD.status = 2), s3 = s3 - (OLD.status = 3), unpaid = unpaid - (OLD.status <> 3 AND OLD.paid < OLD.total)
  WHERE business_id = OLD.business_id;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0)
    FROM works w WHERE w.customer_id = OLD.customer_id) WHERE id = OLD.customer_id;
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = OLD.business_id;
END;

CREATE TRIGGER customers_written_insert AFTER INSERT ON customers BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = NEW.business_id;
END;
CREATE TRIGGER customers_written_update AFTER UPDATE OF business_id, name, name_key, phone, phone_key, email, note,
  consent_method, consent_at, created_at ON customers BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id IN (NEW.business_id, OLD.business_id);
END;
CREATE TRIGGER customers_written_delete AFTER DELETE ON customers BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = OLD.business_id;
END;
CREATE TRIGGER work_items_written_insert AFTER INSERT ON work_items BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = (SELECT business_id FROM works WHERE id = NEW.work_id);
END;
CREATE TRIGGER work_items_written_update AFTER UPDATE ON work_items BEGIN
  UPDATE businesses SET write_gen = write_gen + 1
  WHERE id IN (SELECT business_id FROM works WHERE id IN (NEW.work_id, OLD.work_id));
END;
CREATE TRIGGER work_items_written_delete AFTER DELETE ON work_items BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = (SELECT business_id FROM works WHERE id = OLD.work_id);
END;
CREATE TRIGGER payments_written_insert AFTER INSERT ON payments BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = NEW.business_id;
END;
CREATE TRIGGER payments_written_update AFTER UPDATE ON payments BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id IN (NEW.business_id, OLD.business_id);
END;
CREATE TRIGGER payments_written_delete AFTER DELETE ON payments BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = OLD.business_id;
END;
CREATE TRIGGER businesses_written AFTER UPDATE ON businesses WHEN NEW.write_gen = OLD.write_gen BEGIN
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = NEW.id;
END;

CREATE VIRTUAL TABLE customers_fts USING fts5(name_key, phone_key, email, content='customers', content_rowid='id',
  tokenize='trigram');
INSERT INTO customers_fts(customers_fts) VALUES ('rebuild');
CREATE TRIGGER customers_fts_insert AFTER INSERT ON customers BEGIN
  INSERT INTO customers_fts(rowid, name_key, phone_key, email) VALUES (NEW.id, NEW.name_key, NEW.phone_key, NEW.email);
END;
CREATE TRIGGER customers_fts_delete AFTER DELETE ON customers BEGIN
  INSERT INTO customers_fts(customers_fts, rowid, name_key, phone_key, email)
    VALUES ('delete', OLD.id, OLD.name_key, OLD.phone_key, OLD.email);
END;
CREATE TRIGGER customers_fts_update AFTER UPDATE OF name_key, phone_key, email ON customers BEGIN
  INSERT INTO customers_fts(customers_fts, rowid, name_key, phone_key, email)
    VALUES ('delete', OLD.id, OLD.name_key, OLD.phone_key, OLD.email);
  INSERT INTO customers_fts(rowid, name_key, phone_key, email) VALUES (NEW.id, NEW.name_key, NEW.phone_key, NEW.email);
END;
CREATE VIRTUAL TABLE works_fts USING fts5(receipt_no, content='works', content_rowid='id', tokenize='trigram');
INSERT INTO works_fts(works_fts) VALUES ('rebuild');
CREATE TRIGGER works_fts_insert AFTER INSERT ON works BEGIN
  INSERT INTO works_fts(rowid, receipt_no) VALUES (NEW.id, NEW.receipt_no);
END;
CREATE TRIGGER works_fts_delete AFTER DELETE ON works BEGIN
  INSERT INTO works_fts(works_fts, rowid, receipt_no) VALUES ('delete', OLD.id, OLD.receipt_no);
END;
CREATE TRIGGER works_fts_update AFTER UPDATE OF receipt_no ON works BEGIN
  INSERT INTO works_fts(works_fts, rowid, receipt_no) VALUES ('delete', OLD.id, OLD.receipt_no);
  INSERT INTO works_fts(rowid, receipt_no) VALUES (NEW.id, NEW.receipt_no);
END;
)SQL",
    // The customers list in its order with every column it shows, without reading the table.
    R"SQL(
CREATE INDEX customers_list ON customers(business_id, name_key, id, name, phone, fig_works, fig_open, fig_balance,
  fig_last_at, fig_all_works, fig_paid);
DROP INDEX customers_name;
)SQL",
    // Reminders of ready works (one per work and local day), the ready works in the order they
    // became ready, and a day's payments read from the index alone (the day's takings).
    R"SQL(
CREATE TABLE work_reminders(
  work_id INTEGER NOT NULL REFERENCES works(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  sent_at INTEGER NOT NULL,
  sent_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  PRIMARY KEY (work_id, day)
);
CREATE INDEX works_ready ON works(business_id, ready_at, id) WHERE status = 1;
CREATE INDEX payments_day ON payments(business_id, created_at, amount, method, created_by, work_id);
)SQL",
    // Kept figures for the start page and the searches, so that neither counts rows per request:
    // what is owed in all, works in progress per due date, payments per UTC day (a local day or
    // month is whole UTC days plus two edges read from the payments), and per customer the works
    // in progress and the unpaid ones. Indexes for the start page's lists, and a works list that
    // answers a search's walk from the index alone.
    R"SQL(
ALTER TABLE work_counts ADD COLUMN owed INTEGER NOT NULL DEFAULT 0;
UPDATE work_counts SET owed = (SELECT COALESCE(SUM(w.total - w.paid), 0) FROM works w
  WHERE w.business_id = work_counts.business_id AND w.status <> 3 AND w.paid < w.total);

CREATE TABLE work_due(
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  due_date TEXT NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (business_id, due_date)
) WITHOUT ROWID;
INSERT INTO work_due(business_id, due_date, n)
  SELECT business_id, due_date, COUNT(*) FROM works WHERE status = 0 AND due_date IS NOT NULL
  GROUP BY business_id, due_date;

CREATE TABLE payment_days(
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  day INTEGER NOT NULL,
  total INTEGER NOT NULL,
  n INTEGER NOT NULL,
  PRIMARY KEY (business_id, day)
) WITHOUT ROWID;
INSERT INTO payment_days(business_id, day, total, n)
  SELECT business_id, created_at / 86400, SUM(amount), COUNT(*) FROM payments GROUP BY business_id, created_at / 86400;

ALTER TABLE customers ADD COLUMN fig_s0 INTEGER NOT NULL DEFAULT 0;      -- in progress
ALTER TABLE customers ADD COLUMN fig_unpaid INTEGER NOT NULL DEFAULT 0;  -- not cancelled, not paid in full
UPDATE customers SET (fig_s0, fig_unpaid) = (
  SELECT COUNT(w.id) FILTER (WHERE w.status = 0), COUNT(w.id) FILTER (WHERE w.status <> 3 AND w.paid < w.total)
  FROM works w WHERE w.customer_id = customers.id);

DROP TRIGGER works_counted_insert;
DROP TRIGGER works_counted_update;
DROP TRIGGER works_counted_delete;
CREATE TRIGGER works_counted_insert AFTER INSERT ON works BEGIN
  INSERT OR IGNORE INTO work_counts(business_id) VALUES (NEW.business_id);
  UPDATE work_counts SET total = total + 1, s0 = s0 + (NEW.status = 0), s1 = s1 + (NEW.status = 1),
    s2 = s2 + (NEW.status = 2), s3 = s3 + (NEW.status = 3), unpaid = unpaid + (NEW.status <> 3 AND NEW.paid < NEW.total),
    owed = owed + CASE WHEN NEW.status <> 3 AND NEW.paid < NEW.total THEN NEW.total - NEW.paid ELSE 0 END
  WHERE business_id = NEW.business_id;
  INSERT INTO work_due(business_id, due_date, n) SELECT NEW.business_id, NEW.due_date, 1
    WHERE NEW.status = 0 AND NEW.due_date IS NOT NULL
    ON CONFLICT(business_id, due_date) DO UPDATE SET n = n + 1;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid, fig_s0, fig_unpaid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0), COUNT(w.id) FILTER (WHERE w.status = 0),
           COUNT(w.id) FILTER (WHERE w.status <> 3 AND w.paid < w.total)
    FROM works w WHERE w.customer_id = NEW.customer_id) WHERE id = NEW.customer_id;
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = NEW.business_id;
END;
CREATE TRIGGER works_counted_update AFTER UPDATE ON works BEGIN
  UPDATE work_counts SET s0 = s0 + (NEW.status = 0) - (OLD.status = 0), s1 = s1 + (NEW.status = 1) - (OLD.status = 1),
    s2 = s2 + (NEW.status = 2) - (OLD.status = 2), s3 = s3 + (NEW.status = 3) - (OLD.status = 3),
    unpaid = unpaid + (NEW.status <> 3 AND NEW.paid < NEW.total) - (OLD.status <> 3 AND OLD.paid < OLD.total),
    owed = owed + CASE WHEN NEW.status <> 3 AND NEW.paid < NEW.total THEN NEW.total - NEW.paid ELSE 0 END
      - CASE WHEN OLD.status <> 3 AND OLD.paid < OLD.total THEN OLD.total - OLD.paid ELSE 0 END
  WHERE business_id = NEW.business_id;
  UPDATE work_due SET n = n - 1 WHERE OLD.status = 0 AND business_id = OLD.business_id AND due_date = OLD.due_date;
  DELETE FROM work_due WHERE OLD.status = 0 AND business_id = OLD.business_id AND due_date = OLD.due_date AND n = 0;
  INSERT INTO work_due(business_id, due_date, n) SELECT NEW.business_id, NEW.due_date, 1
    WHERE NEW.status = 0 AND NEW.due_date IS NOT NULL
    ON CONFLICT(business_id, due_date) DO UPDATE SET n = n + 1;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid, fig_s0, fig_unpaid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0), COUNT(w.id) FILTER (WHERE w.status = 0),
           COUNT(w.id) FILTER (WHERE w.status <> 3 AND w.paid < w.total)
    FROM works w WHERE w.customer_id = customers.id) WHERE id IN (NEW.customer_id, OLD.customer_id);
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id IN (NEW.business_id, OLD.business_id);
END;
CREATE TRIGGER works_counted_delete AFTER DELETE ON works BEGIN
  UPDATE work_counts SET total = total - 1, s0 = s0 - (OLD.status = 0), s1 = s1 - (OLD.status = 1),
    s2 = s2 - (OLD.status = 2), s3 = s3 - (OLD.status = 3), unpaid = unpaid - (OLD.status <> 3 AND OLD.paid < OLD.total),
    owed = owed - CASE WHEN OLD.status <> 3 AND OLD.paid < OLD.total THEN OLD.total - OLD.paid ELSE 0 END
  WHERE business_id = OLD.business_id;
  UPDATE work_due SET n = n - 1 WHERE OLD.status = 0 AND business_id = OLD.business_id AND due_date = OLD.due_date;
  DELETE FROM work_due WHERE OLD.status = 0 AND business_id = OLD.business_id AND due_date = OLD.due_date AND n = 0;
  UPDATE customers SET (fig_works, fig_open, fig_balance, fig_last_at, fig_all_works, fig_paid, fig_s0, fig_unpaid) = (
    SELECT COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)),
           COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at),
           COUNT(w.id), COALESCE(SUM(w.paid), 0), COUNT(w.id) FILTER (WHERE w.status = 0),
           COUNT(w.id) FILTER (WHERE w.status <> 3 AND w.paid < w.total)
    FROM works w WHERE w.customer_id = OLD.customer_id) WHERE id = OLD.customer_id;
  UPDATE businesses SET write_gen = write_gen + 1 WHERE id = OLD.business_id;
END;

CREATE TRIGGER payments_days_insert AFTER INSERT ON payments BEGIN
  INSERT INTO payment_days(business_id, day, total, n) VALUES (NEW.business_id, NEW.created_at / 86400, NEW.amount, 1)
    ON CONFLICT(business_id, day) DO UPDATE SET total = total + excluded.total, n = n + 1;
END;
CREATE TRIGGER payments_days_update AFTER UPDATE OF business_id, amount, created_at ON payments BEGIN
  UPDATE payment_days SET total = total - OLD.amount, n = n - 1
  WHERE business_id = OLD.business_id AND day = OLD.created_at / 86400;
  DELETE FROM payment_days WHERE business_id = OLD.business_id AND day = OLD.created_at / 86400 AND n = 0;
  INSERT INTO payment_days(business_id, day, total, n) VALUES (NEW.business_id, NEW.created_at / 86400, NEW.amount, 1)
    ON CONFLICT(business_id, day) DO UPDATE SET total = total + excluded.total, n = n + 1;
END;
CREATE TRIGGER payments_days_delete AFTER DELETE ON payments BEGIN
  UPDATE payment_days SET total = total - OLD.amount, n = n - 1
  WHERE business_id = OLD.business_id AND day = OLD.created_at / 86400;
  DELETE FROM payment_days WHERE business_id = OLD.business_id AND day = OLD.created_at / 86400 AND n = 0;
END;

DROP INDEX works_list;
CREATE INDEX works_list ON works(business_id, created_at DESC, id DESC, customer_id, status, paid, total, receipt_no);
CREATE INDEX works_open ON works(business_id, due_date, created_at, id) WHERE status = 0;
-- payments_day (schema 5) serves every range of payment times, amounts included.
DROP INDEX payments_time;
)SQL",
};

} // namespace

// Gives access to the list, which is otherwise private to this source file through the unnamed
// namespace. The list is filled during static initialisation, so a global object in another source
// file must not call this from its own initialiser: it could run before the entries are in place.
const std::vector<const char *> &sqliteSchema()
{
    // Returned by reference without a copy; the vector and the string literals it points to last
    // until the program ends, so a caller may keep the pointers and must not free them.
    return kSqlite;
}

// Gives the SQL to run before a bulk write, or null when the backend has none, which is the case
// for SQLite. A caller has to test for null before passing the result on as a statement. It only
// returns text, so running it, and on which connection, is the caller's part.
const char *bulkWriteStart(Backend b)
{
    // Null means there is nothing to run, which a caller can tell apart from a statement without
    // knowing the backend. Any value other than Postgres takes this branch, so a further backend
    // would silently get SQLite's answer until it is given a case here.
    return b == Backend::Postgres ? postgresBulkWriteStart() : nullptr;
}

// Counterpart of bulkWriteStart, to be asked with the same backend: the text for one backend is
// not meant to close what was started on another. It keeps no record of whether a start was run,
// so pairing the two is up to the caller.
const char *bulkWriteEnd(Backend b)
{
    // The condition is the same as in bulkWriteStart and has to stay so; if only one of them
    // changed, a backend could be given a start without its end, or the reverse.
    return b == Backend::Postgres ? postgresBulkWriteEnd() : nullptr;
}

// Picks the whole upgrade path for a backend. The size of the list is the newest schema version,
// and a database at version v still needs the entries from index v on: SQLite at version 4 has
// indexes 4 and 5 left to run, in that order, while an empty one starts at index 0. A database
// already at version 6 has none left.
const std::vector<const char *> &schemaMigrations(Backend b)
{
    // Both choices have to be references to the same const vector type, so that the conditional
    // yields the list itself. If one of the functions returned a vector by value, the result would
    // be a temporary and the returned reference would dangle. As in the bulk write functions,
    // every backend but Postgres falls to SQLite.
    return b == Backend::Postgres ? postgresSchema() : sqliteSchema();
}

} // namespace lumora::server
