// The fixed history labels of agent edits, as the history panel shows them.

export const AGENT_HISTORY_LABEL = {
  dozazeShape: "AI: Dozaze shape",
  dozazePath: "AI: Dozaze path",
  editPathNodes: "AI: Edit path nodes",
  deleteLayers: "AI: Delete layers",
  groupLayers: "AI: Group Layers",
  renameLayer: "AI: Rename Layer",
  dozazeFrame: "AI: Dozaze frame",
  mutateLayerStyle: "AI: Mutate Layer Style",
  mutateLayerText: "AI: Mutate Layer Text",
  mutateAutoLayout: "AI: Mutate Auto Layout",
  setTextRangeStyle: "AI: Set text range style",
  placeImage: "AI: Place image",
  batchMutateLayers: "AI: Batch Mutate Layers",
  ungroupLayers: "AI: Ungroup Layers",
  dozazeStyle: "AI: Dozaze style",
  applyStyle: "AI: Apply style",
  alignLayers: "AI: Align Layers",
  distributeLayers: "AI: Distribute Layers",
  resizeDocument: "Resize document",
  setConstraints: "agent.constraints",
  // The tools below have no label of their own: they take the label the
  // editor gives the same change made by hand, so the history reads alike.
  mutateLayerLayout: "editor.history.entry.transform",
  duplicateLayer: "editor.history.entry.clipboard",
  reorderLayer: "editor.history.entry.layerOrder",
  booleanCombine: "editor.history.entry.boolean",
  buildLayout: "editor.history.entry.addLayer",
  comments: "editor.history.entry.comments",
} as const;

/** The label of a fork, which names the frame it came from. */
export const forkFrameLabel = (frameId: string) => `AI: Fork frame ${frameId}`;

/** The label of an icon insertion, which names the icon. */
export const insertIconLabel = (icon: string) => `AI: Insert icon ${icon}`;
