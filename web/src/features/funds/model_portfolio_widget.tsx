// Mutual Fund Based On Risk Profile.
import { ModelPortfolioWidget } from "./risk_profile";

export default ModelPortfolioWidget;
