// The page's pictures, by the names the screens use. The drawings are ours; each is a small SVG
// that the build inlines or emits beside the bundle.
import addCircle from "../../assets/images/add-circle.svg";
import alertMultiDevice from "../../assets/images/alert-multi-device.svg";
import flag from "../../assets/images/flag.svg";
import kovraBrandLogo from "../../assets/images/kovra-brand-logo.svg";
import kovraIconAuthScreen from "../../assets/images/kovra-icon-auth-screen.svg";
import kovraWhite from "../../assets/images/kovra-white.svg";
import loginPopup from "../../assets/images/login-popup.svg";
import logoplus from "../../assets/images/logoplus.svg";
import noimage from "../../assets/images/noimage.svg";
import plus from "../../assets/images/plus.svg";
import refresh from "../../assets/images/refresh.svg";
import riskAggressiveChart from "../../assets/images/risk-aggressive-chart.svg";
import riskAggressivePercentage from "../../assets/images/risk-aggressive-percentage.svg";
import riskAggressiveProfile from "../../assets/images/risk-aggressive-profile.svg";
import riskConservativeChart from "../../assets/images/risk-conservative-chart.svg";
import riskConservativeModerateChart from "../../assets/images/risk-conservative-moderate-chart.svg";
import riskConservativeModeratePercentage from "../../assets/images/risk-conservative-moderate-percentage.svg";
import riskConservativeModerateProfile from "../../assets/images/risk-conservative-moderate-profile.svg";
import riskConservativePercentage from "../../assets/images/risk-conservative-percentage.svg";
import riskConservativeProfile from "../../assets/images/risk-conservative-profile.svg";
import riskModerateAggressiveChart from "../../assets/images/risk-moderate-aggressive-chart.svg";
import riskModerateAggressivePercentage from "../../assets/images/risk-moderate-aggressive-percentage.svg";
import riskModerateAggressiveProfile from "../../assets/images/risk-moderate-aggressive-profile.svg";
import shareCuan from "../../assets/images/share-cuan.svg";
import shareLoss from "../../assets/images/share-loss.svg";
import triangleMarker from "../../assets/images/triangle-marker.svg";

export const IMAGES = {
  "add-circle": addCircle,
  "alert-multi-device": alertMultiDevice,
  "flag": flag,
  "kovra-brand-logo": kovraBrandLogo,
  "kovra-icon-auth-screen": kovraIconAuthScreen,
  "kovra-white": kovraWhite,
  "login-popup": loginPopup,
  "logoplus": logoplus,
  "noimage": noimage,
  "plus": plus,
  "refresh": refresh,
  "risk-aggressive-chart": riskAggressiveChart,
  "risk-aggressive-percentage": riskAggressivePercentage,
  "risk-aggressive-profile": riskAggressiveProfile,
  "risk-conservative-chart": riskConservativeChart,
  "risk-conservative-moderate-chart": riskConservativeModerateChart,
  "risk-conservative-moderate-percentage": riskConservativeModeratePercentage,
  "risk-conservative-moderate-profile": riskConservativeModerateProfile,
  "risk-conservative-percentage": riskConservativePercentage,
  "risk-conservative-profile": riskConservativeProfile,
  "risk-moderate-aggressive-chart": riskModerateAggressiveChart,
  "risk-moderate-aggressive-percentage": riskModerateAggressivePercentage,
  "risk-moderate-aggressive-profile": riskModerateAggressiveProfile,
  "share-cuan": shareCuan,
  "share-loss": shareLoss,
  "triangle-marker": triangleMarker,
} as const;

export type ImageName = keyof typeof IMAGES;

export type RiskProfile = "conservative" | "conservative-moderate" | "moderate-aggressive" | "aggressive";

/** The profile, percentage or chart picture of a risk profile. */
export const riskProfileImage = (profile: RiskProfile, kind: "profile" | "percentage" | "chart"): string =>
  IMAGES[`risk-${profile}-${kind}`];
