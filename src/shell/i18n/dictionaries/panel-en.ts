// Names of layers, shapes and effects as the layers and properties panels show them.
import type { Dictionary } from "../i18n";

const panelEn: Dictionary = {
  "editor.props.geometry": "Position and size",
  "editor.layer.text": "Text",
  "editor.layer.brush": "Stroke",
  "editor.layer.vector": "Vector",
  "editor.layer.rect": "Rectangle",
  "editor.layer.ellipse": "Ellipse",
  "editor.layer.image": "Image",
  "editor.layer.region": "Region",
  "editor.layer.group": "Group",
  "editor.layer.frame": "Frame",
  "editor.layer.adjustment": "Adjustment layer",
  "editor.layer.generic": "Layer",
  "editor.tool.arrow": "Arrow",
  "editor.tool.line": "Line",
  "editor.shape.polygon": "Polygon",
  "editor.shape.star": "Star",
  "editor.instance.label": "Canvas instance",
  "editor.props.combine.union": "Unite",
  "editor.props.combine.subtract": "Subtract",
  "editor.props.combine.intersect": "Intersect",
  "editor.props.combine.exclude": "Exclude overlap",
  "editor.props.effectShadow": "Drop shadow",
  "editor.props.effectGlow": "Outer glow",
  "editor.props.effectInnerShadow": "Inner shadow",
  "editor.props.effectInnerGlow": "Inner glow",
  "editor.props.effectSatin": "Satin",
  "editor.props.effectBevel": "Bevel and emboss",
  "editor.props.effectGlass": "Glass",
  "editor.props.effectTexture": "Texture",
  "editor.props.effectFill": "Colour overlay",
  "editor.props.effectGradientOverlay": "Gradient overlay",
  "editor.props.effectStroke": "Stroke",
};

export default panelEn;
