// A dynamic R-tree over boxes: bulk loading by sort-tile-recursive packing
// (OMT), insertion by least enlargement with splits along the axis of least
// margin, and removal that prunes emptied nodes. Items with a NaN side are kept
// aside: they meet no box, and inside the tree they would poison the bounds of
// their neighbours.

export interface RTreeBox {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

interface TreeNode extends RTreeBox {
  children: (TreeNode | RTreeBox)[];
  height: number; // 1 for a leaf
  leaf: boolean;
}

const DEFAULT_MAX_ENTRIES = 16;

function emptyNode(children: (TreeNode | RTreeBox)[], leaf: boolean, height: number): TreeNode {
  return { children, height, leaf, minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
}

function extend(a: RTreeBox, b: RTreeBox): void {
  if (b.minX < a.minX) a.minX = b.minX;
  if (b.minY < a.minY) a.minY = b.minY;
  if (b.maxX > a.maxX) a.maxX = b.maxX;
  if (b.maxY > a.maxY) a.maxY = b.maxY;
}

function boundsOf(node: TreeNode, from: number, to: number, into: TreeNode = node): TreeNode {
  into.minX = Infinity;
  into.minY = Infinity;
  into.maxX = -Infinity;
  into.maxY = -Infinity;
  for (let i = from; i < to; i++) extend(into, node.children[i]!);
  return into;
}

const area = (b: RTreeBox) => (b.maxX - b.minX) * (b.maxY - b.minY);
const margin = (b: RTreeBox) => b.maxX - b.minX + (b.maxY - b.minY);

function enlargedArea(a: RTreeBox, b: RTreeBox): number {
  return (Math.max(b.maxX, a.maxX) - Math.min(b.minX, a.minX)) * (Math.max(b.maxY, a.maxY) - Math.min(b.minY, a.minY));
}

function intersectionArea(a: RTreeBox, b: RTreeBox): number {
  const w = Math.min(a.maxX, b.maxX) - Math.max(a.minX, b.minX);
  const h = Math.min(a.maxY, b.maxY) - Math.max(a.minY, b.minY);
  return Math.max(0, w) * Math.max(0, h);
}

export function intersects(a: RTreeBox, b: RTreeBox): boolean {
  return b.minX <= a.maxX && b.minY <= a.maxY && b.maxX >= a.minX && b.maxY >= a.minY;
}

function contains(a: RTreeBox, b: RTreeBox): boolean {
  return a.minX <= b.minX && a.minY <= b.minY && b.maxX <= a.maxX && b.maxY <= a.maxY;
}

const hasNaN = (b: RTreeBox) => Number.isNaN(b.minX) || Number.isNaN(b.minY) || Number.isNaN(b.maxX) || Number.isNaN(b.maxY);

// Comparisons rather than differences: two infinite sides would subtract to NaN.
const byMinX = (a: RTreeBox, b: RTreeBox) => (a.minX < b.minX ? -1 : a.minX > b.minX ? 1 : 0);
const byMinY = (a: RTreeBox, b: RTreeBox) => (a.minY < b.minY ? -1 : a.minY > b.minY ? 1 : 0);

// Sorts arr[left..right] into groups of n, each group unordered inside
// (quickselect on the group boundaries only).
function multiSelect<T>(arr: T[], left: number, right: number, n: number, compare: (a: T, b: T) => number): void {
  const stack = [left, right];
  while (stack.length) {
    right = stack.pop()!;
    left = stack.pop()!;
    if (right - left <= n) continue;
    const mid = left + Math.ceil((right - left) / n / 2) * n;
    quickselect(arr, mid, left, right, compare);
    stack.push(left, mid, mid, right);
  }
}

function quickselect<T>(arr: T[], k: number, left: number, right: number, compare: (a: T, b: T) => number): void {
  while (right > left) {
    const pivot = arr[k]!;
    let i = left;
    let j = right;
    swap(arr, left, k);
    if (compare(arr[right]!, pivot) > 0) swap(arr, left, right);
    while (i < j) {
      swap(arr, i, j);
      i++;
      j--;
      while (compare(arr[i]!, pivot) < 0) i++;
      while (compare(arr[j]!, pivot) > 0) j--;
    }
    if (compare(arr[left]!, pivot) === 0) swap(arr, left, j);
    else {
      j++;
      swap(arr, j, right);
    }
    if (j <= k) left = j + 1;
    if (k <= j) right = j - 1;
  }
}

function swap<T>(arr: T[], i: number, j: number): void {
  const t = arr[i]!;
  arr[i] = arr[j]!;
  arr[j] = t;
}

export class RTree<T extends RTreeBox> {
  readonly maxEntries: number;
  readonly minEntries: number;
  private root: TreeNode = emptyNode([], true, 1);
  private readonly unplaced = new Set<T>();

  /** At most `maxEntries` children per node (never fewer than 4); at least 40 % of that in a split (at least 2). */
  constructor(maxEntries = DEFAULT_MAX_ENTRIES) {
    this.maxEntries = Math.max(4, Math.floor(Number.isFinite(maxEntries) ? maxEntries : DEFAULT_MAX_ENTRIES));
    this.minEntries = Math.max(2, Math.ceil(this.maxEntries * 0.4));
  }

  all(): T[] {
    const out: T[] = [];
    this.collect(this.root, out);
    for (const item of this.unplaced) out.push(item);
    return out;
  }

  search(box: RTreeBox): T[] {
    const out: T[] = [];
    let node: TreeNode | undefined = this.root;
    if (!intersects(box, node)) return out;
    const stack: TreeNode[] = [];
    while (node) {
      for (const child of node.children) {
        if (!intersects(box, child)) continue;
        if (node.leaf) out.push(child as T);
        else if (contains(box, child)) this.collect(child as TreeNode, out);
        else stack.push(child as TreeNode);
      }
      node = stack.pop();
    }
    return out;
  }

  collides(box: RTreeBox): boolean {
    let node: TreeNode | undefined = this.root;
    if (!intersects(box, node)) return false;
    const stack: TreeNode[] = [];
    while (node) {
      for (const child of node.children) {
        if (!intersects(box, child)) continue;
        if (node.leaf || contains(box, child)) return true;
        stack.push(child as TreeNode);
      }
      node = stack.pop();
    }
    return false;
  }

  clear(): void {
    this.root = emptyNode([], true, 1);
    this.unplaced.clear();
  }

  /** Adds many items at once; into an empty tree this packs them tightly. */
  load(items: readonly T[]): void {
    const placed: T[] = [];
    for (const item of items) {
      if (hasNaN(item)) this.unplaced.add(item);
      else placed.push(item);
    }
    if (placed.length < this.minEntries) {
      for (const item of placed) this.insert(item);
      return;
    }
    const node = this.build(placed.slice(), 0, placed.length - 1, 0);
    if (this.root.children.length === 0) {
      this.root = node;
    } else if (this.root.height === node.height) {
      this.splitRoot(this.root, node);
    } else {
      if (this.root.height < node.height) {
        const small = this.root;
        this.root = node;
        this.insertNode(small, this.root.height - small.height - 1);
      } else {
        this.insertNode(node, this.root.height - node.height - 1);
      }
    }
  }

  insert(item: T): void {
    if (hasNaN(item)) {
      this.unplaced.add(item);
      return;
    }
    this.insertNode(item, this.root.height - 1);
  }

  /** Removes the item (the same object); false when it is not in the tree. */
  remove(item: T): boolean {
    if (this.unplaced.delete(item)) return true;
    if (hasNaN(item)) return false;
    let node: TreeNode | undefined = this.root;
    const path: TreeNode[] = [];
    const indexes: number[] = [];
    let i = 0;
    let parent: TreeNode | undefined;
    let goingUp = false;
    while (node || path.length) {
      if (!node) {
        node = path.pop()!;
        parent = path[path.length - 1];
        i = indexes.pop()!;
        goingUp = true;
      }
      if (node.leaf) {
        const index = node.children.indexOf(item);
        if (index !== -1) {
          node.children.splice(index, 1);
          path.push(node);
          this.condense(path);
          return true;
        }
      }
      if (!goingUp && !node.leaf && contains(node, item)) {
        path.push(node);
        indexes.push(i);
        i = 0;
        parent = node;
        node = node.children[0] as TreeNode;
      } else if (parent) {
        i++;
        node = parent.children[i] as TreeNode | undefined;
        goingUp = false;
      } else {
        node = undefined;
      }
    }
    return false;
  }

  private collect(node: TreeNode, out: T[]): void {
    const stack: TreeNode[] = [node];
    while (stack.length) {
      const n = stack.pop()!;
      if (n.leaf) for (const child of n.children) out.push(child as T);
      else for (const child of n.children) stack.push(child as TreeNode);
    }
  }

  private build(items: RTreeBox[], left: number, right: number, height: number): TreeNode {
    const n = right - left + 1;
    let m = this.maxEntries;
    if (n <= m) {
      return boundsOf(emptyNode(items.slice(left, right + 1), true, 1), 0, n);
    }
    if (!height) {
      height = Math.ceil(Math.log(n) / Math.log(m));
      m = Math.ceil(n / Math.pow(m, height - 1));
    }
    const node = emptyNode([], false, height);
    const n2 = Math.ceil(n / m);
    const n1 = n2 * Math.ceil(Math.sqrt(m));
    multiSelect(items, left, right, n1, byMinX);
    for (let i = left; i <= right; i += n1) {
      const right2 = Math.min(i + n1 - 1, right);
      multiSelect(items, i, right2, n2, byMinY);
      for (let j = i; j <= right2; j += n2) {
        const right3 = Math.min(j + n2 - 1, right2);
        node.children.push(this.build(items, j, right3, height - 1));
      }
    }
    return boundsOf(node, 0, node.children.length);
  }

  private chooseSubtree(box: RTreeBox, node: TreeNode, level: number, path: TreeNode[]): TreeNode {
    for (;;) {
      path.push(node);
      if (node.leaf || path.length - 1 === level) break;
      // Infinite boxes make some of these NaN; the first child stands when nothing compares better.
      let target = node.children[0] as TreeNode;
      let minArea = Infinity;
      let minEnlargement = Infinity;
      for (const child of node.children as TreeNode[]) {
        const a = area(child);
        const enlargement = enlargedArea(box, child) - a;
        if (enlargement < minEnlargement) {
          minEnlargement = enlargement;
          minArea = a < minArea ? a : minArea;
          target = child;
        } else if (enlargement === minEnlargement && a < minArea) {
          minArea = a;
          target = child;
        }
      }
      node = target;
    }
    return node;
  }

  private insertNode(item: TreeNode | RTreeBox, level: number): void {
    const path: TreeNode[] = [];
    const node = this.chooseSubtree(item, this.root, level, path);
    node.children.push(item);
    extend(node, item);
    while (level >= 0) {
      if (path[level]!.children.length > this.maxEntries) {
        this.split(path, level);
        level--;
      } else break;
    }
    for (; level >= 0; level--) extend(path[level]!, item);
  }

  private split(path: TreeNode[], level: number): void {
    const node = path[level]!;
    const count = node.children.length;
    const m = this.minEntries;
    this.chooseSplitAxis(node, m, count);
    const index = this.chooseSplitIndex(node, m, count);
    const sibling = emptyNode(node.children.splice(index, node.children.length - index), node.leaf, node.height);
    boundsOf(node, 0, node.children.length);
    boundsOf(sibling, 0, sibling.children.length);
    if (level) path[level - 1]!.children.push(sibling);
    else this.splitRoot(node, sibling);
  }

  private splitRoot(node: TreeNode, sibling: TreeNode): void {
    this.root = emptyNode([node, sibling], false, node.height + 1);
    boundsOf(this.root, 0, 2);
  }

  private chooseSplitIndex(node: TreeNode, m: number, count: number): number {
    let index = count - m;
    let minOverlap = Infinity;
    let minArea = Infinity;
    for (let i = m; i <= count - m; i++) {
      const a = boundsOf(node, 0, i, emptyNode([], false, 0));
      const b = boundsOf(node, i, count, emptyNode([], false, 0));
      const overlap = intersectionArea(a, b);
      const sum = area(a) + area(b);
      if (overlap < minOverlap) {
        minOverlap = overlap;
        index = i;
        minArea = sum < minArea ? sum : minArea;
      } else if (overlap === minOverlap && sum < minArea) {
        minArea = sum;
        index = i;
      }
    }
    return index;
  }

  // Sorts the children along the axis whose distributions have the least total margin.
  private chooseSplitAxis(node: TreeNode, m: number, count: number): void {
    const xMargin = this.distributionMargin(node, m, count, byMinX);
    const yMargin = this.distributionMargin(node, m, count, byMinY);
    if (xMargin < yMargin) node.children.sort(byMinX);
  }

  private distributionMargin(node: TreeNode, m: number, count: number, compare: (a: RTreeBox, b: RTreeBox) => number): number {
    node.children.sort(compare);
    const left = boundsOf(node, 0, m, emptyNode([], false, 0));
    const right = boundsOf(node, count - m, count, emptyNode([], false, 0));
    let total = margin(left) + margin(right);
    for (let i = m; i < count - m; i++) {
      extend(left, node.children[i]!);
      total += margin(left);
    }
    for (let i = count - m - 1; i >= m; i--) {
      extend(right, node.children[i]!);
      total += margin(right);
    }
    return total;
  }

  private condense(path: TreeNode[]): void {
    for (let i = path.length - 1; i >= 0; i--) {
      const node = path[i]!;
      if (node.children.length === 0) {
        if (i > 0) {
          const siblings = path[i - 1]!.children;
          siblings.splice(siblings.indexOf(node), 1);
        } else {
          this.root = emptyNode([], true, 1);
        }
      } else {
        boundsOf(node, 0, node.children.length);
      }
    }
  }
}
