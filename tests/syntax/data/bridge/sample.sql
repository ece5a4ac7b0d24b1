-- Orders placed in the last quarter, with their customers.
CREATE TABLE IF NOT EXISTS orders (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    placed_at   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
    total       DECIMAL(10, 2) NOT NULL CHECK (total >= 0),
    note        VARCHAR(200) DEFAULT 'none'
);

/* A summary per customer:
   only customers with more than 3 orders. */
SELECT c.name,
       COUNT(o.id)        AS order_count,
       SUM(o.total) * 1.2 AS gross,
       MAX(o.placed_at)   AS last_order
FROM customers AS c
LEFT JOIN orders o ON o.customer_id = c.id
WHERE o.placed_at >= DATE '2024-01-01'
  AND c.name LIKE 'A%' ESCAPE '\'
  AND o.note IS NOT NULL
GROUP BY c.name
HAVING COUNT(o.id) > 3
ORDER BY gross DESC
LIMIT 10 OFFSET 0;

INSERT INTO customers (name, email, active) VALUES ('O''Brien', "quoted", TRUE), ('Zoë', NULL, FALSE);
UPDATE orders SET total = total - 0.5 WHERE id IN (SELECT id FROM orders WHERE total > 100);
DELETE FROM orders WHERE placed_at < NOW() - INTERVAL '1 year';
