// Reads or writes a SQLCipher 4 database with an implementation independent of
// the engine's page codec, so the engine's tests can check both directions.
//
//   node check.js read  <db> <64 hex key> <fts term>   prints JSON on stdout
//   node check.js write <db> <64 hex key>              writes the fixed sample
//   node check.js crash <db> <64 hex key> <dir>        writes it, its last rows only
//                                                      in the WAL, copies both files
//                                                      to <dir> and ends unclosed
'use strict';
const Database = require('better-sqlite3-multiple-ciphers');

function open(path, hex) {
  const db = new Database(path);
  db.pragma("cipher = 'sqlcipher'");
  db.pragma('legacy = 4');
  db.pragma(`key = "x'${hex}'"`);
  return db;
}

const [mode, path, hex, term] = process.argv.slice(2);
if (!/^[0-9a-fA-F]{64}$/.test(hex || '')) {
  console.error('usage: check.js read|write|crash <db> <64 hex key> [term | dir]');
  process.exit(2);
}

if (mode === 'read') {
  const db = open(path, hex);
  const out = {
    integrity: db.pragma('integrity_check', { simple: true }),
    tables: db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").pluck().all(),
    rows: db.prepare('SELECT id, subject FROM messages ORDER BY id').raw().all(),
    match: db.prepare('SELECT rowid FROM messages_fts WHERE messages_fts MATCH ? ORDER BY rowid').pluck().all(term),
  };
  db.close();
  process.stdout.write(JSON.stringify(out) + '\n');
} else if (mode === 'write' || mode === 'crash') {
  const db = open(path, hex);
  db.pragma('journal_mode = WAL');
  db.exec('CREATE TABLE messages(id INTEGER PRIMARY KEY, subject TEXT, body TEXT)');
  db.exec('CREATE VIRTUAL TABLE messages_fts USING fts5(subject, body)');
  const ins = db.prepare('INSERT INTO messages(id, subject, body) VALUES (?, ?, ?)');
  const fts = db.prepare('INSERT INTO messages_fts(rowid, subject, body) VALUES (?, ?, ?)');
  const insert = db.transaction((from, to) => {
    for (let i = from; i <= to; i++) {
      const subject = `node subject ${i}`;
      const body = i % 7 === 0 ? `lunar eclipse report ${i}` : `plain body ${i} `.repeat(20);
      ins.run(i, subject, body);
      fts.run(i, subject, body);
    }
  });
  insert(1, 300);
  db.pragma('wal_checkpoint(TRUNCATE)');
  insert(301, 500);
  if (mode === 'crash') {
    const fs = require('fs');
    const name = require('path').basename(path);
    fs.copyFileSync(path, `${term}/${name}`);
    fs.copyFileSync(`${path}-wal`, `${term}/${name}-wal`);
    process.exit(0);
  }
  db.close();
} else {
  console.error('mode must be read, write or crash');
  process.exit(2);
}
