// 图层、形状与效果在图层面板和属性面板中的名称。
import type { Dictionary } from "../i18n";

const panelZh: Dictionary = {
  "editor.props.geometry": "位置和尺寸",
  "editor.layer.text": "文本",
  "editor.layer.brush": "笔触",
  "editor.layer.vector": "矢量",
  "editor.layer.rect": "矩形",
  "editor.layer.ellipse": "椭圆",
  "editor.layer.image": "图像",
  "editor.layer.region": "区域",
  "editor.layer.group": "编组",
  "editor.layer.frame": "画框",
  "editor.layer.adjustment": "调整图层",
  "editor.layer.generic": "图层",
  "editor.tool.arrow": "箭头",
  "editor.tool.line": "直线",
  "editor.shape.polygon": "多边形",
  "editor.shape.star": "星形",
  "editor.instance.label": "画布实例",
  "editor.props.combine.union": "联集",
  "editor.props.combine.subtract": "减去",
  "editor.props.combine.intersect": "交集",
  "editor.props.combine.exclude": "排除重叠",
  "editor.props.effectShadow": "投影",
  "editor.props.effectGlow": "外发光",
  "editor.props.effectInnerShadow": "内阴影",
  "editor.props.effectInnerGlow": "内发光",
  "editor.props.effectSatin": "光泽",
  "editor.props.effectBevel": "斜面和浮雕",
  "editor.props.effectGlass": "玻璃",
  "editor.props.effectTexture": "纹理",
  "editor.props.effectFill": "颜色叠加",
  "editor.props.effectGradientOverlay": "渐变叠加",
  "editor.props.effectStroke": "描边",
};

export default panelZh;
