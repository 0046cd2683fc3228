// IndexedDB's opens and transactions as promises: every store of the
// application opens its database and runs its transactions through here, so
// that blocked opens, aborted transactions and upgrades from another tab are
// handled the same way everywhere.

export interface DatabaseDefinition {
  name: string;
  version: number;
  /** Creates or migrates the stores; runs inside the upgrade transaction. */
  upgrade: (database: IDBDatabase, oldVersion: number, transaction: IDBTransaction) => void;
  /** Called after the connection closed itself because another one asked to upgrade the database. */
  onClosedForUpgrade?: () => void;
}

function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    // The failed request's own error says why (the transaction's is set only once it aborts).
    transaction.onerror = (event) => reject((event.target as IDBRequest | null)?.error ?? transaction.error ?? new Error("IndexedDB transaction failed"));
    transaction.onabort = () => reject(transaction.error ?? new Error("IndexedDB transaction aborted"));
  });
}

/**
 * Opens (and creates or upgrades) a database. A connection elsewhere that
 * holds an older version and does not let go blocks the upgrade: that is a
 * failure here, never a wait without end. The connection given back closes
 * itself when another one needs to upgrade, so it never blocks anyone.
 */
export function openDatabase(factory: IDBFactory, definition: DatabaseDefinition): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let refused = false;
    const request = factory.open(definition.name, definition.version);
    request.onupgradeneeded = (event) => definition.upgrade(request.result, event.oldVersion, request.transaction!);
    request.onsuccess = () => {
      const database = request.result;
      // Opened after all, once the blocker let go: nobody holds this connection.
      if (refused) return database.close();
      database.onversionchange = () => {
        database.close();
        definition.onClosedForUpgrade?.();
      };
      resolve(database);
    };
    request.onerror = () => reject(request.error ?? new Error(`IndexedDB could not open "${definition.name}"`));
    request.onblocked = () => {
      refused = true;
      reject(new Error(`IndexedDB open of "${definition.name}" blocked by another connection`));
    };
  });
}

/**
 * Runs `work` in one transaction over `stores` and resolves once the
 * transaction committed, with the result of the request `work` returned (if
 * any). Nothing counts as written before the commit; when `work` throws, the
 * transaction is aborted and the error passed on.
 */
export async function runTransaction<T = undefined>(
  database: IDBDatabase,
  stores: string | readonly string[],
  mode: IDBTransactionMode,
  work: (transaction: IDBTransaction) => IDBRequest<T> | void,
): Promise<T> {
  const transaction = database.transaction(stores as string | string[], mode);
  const done = transactionDone(transaction);
  let request: IDBRequest<T> | void;
  try {
    request = work(transaction);
  } catch (error) {
    done.catch(() => {});
    transaction.abort();
    throw error;
  }
  await done;
  return (request ? request.result : undefined) as T;
}
